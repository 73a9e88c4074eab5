// The bytes of the engine's two exchanges: the MIDI Identity Request and Reply, and the update
// protocol's start pair and data blocks.
#include "Engine/UpdateEngine.h"

#include <cstdint>
#include <vector>

using namespace QN;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kHeader[8] = {0x00, 0x20, 0x2B, 0x4D, 0x49, 0x44, 0x49, 0x7F};
constexpr std::uint8_t kStartBPayload[13] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x03, 0x00, 0x37, 0x36, 0x15, 0x04};

// Reads a byte as unsigned, so a byte stored as -16 compares equal to 0xF0.
std::uint8_t At(const IArray<signed char>& bytes, int index)
{
    return static_cast<std::uint8_t>(bytes[index]);
}

// Replaces the whole contents of `out`, resizing it first, so the caller's array ends up exactly
// as long as `bytes`.
void Assign(IArray<signed char>& out, const Bytes& bytes)
{
    out.SetCount(static_cast<int>(bytes.size()));
    for (int i = 0; i < out.GetCount(); ++i)
        out[i] = static_cast<signed char>(bytes[static_cast<std::size_t>(i)]);
}

// F0, header, command, the payload's length (low 7 bits first) and the payload, F7.
void AppendMessage(Bytes& out, std::uint8_t command, const Bytes& payload)
{
    out.push_back(0xF0);
    out.insert(out.end(), std::begin(kHeader), std::end(kHeader));
    out.push_back(command);
    // The length goes out as two seven-bit bytes, which hold lengths up to 16383; a 300-byte
    // payload gives 0x2C, then 0x02.
    out.push_back(static_cast<std::uint8_t>(payload.size() & 0x7F));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 7));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(0xF7);
}

// A revision byte that is no ASCII digit counts as 0; the text shows it only when printable.
std::uint32_t DigitValue(std::uint8_t c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

wchar_t Shown(std::uint8_t c)
{
    return c >= 0x20 && c < 0x7F ? static_cast<wchar_t>(c) : L'?';
}

} // namespace

void LUpdateEngine::GetSysExHeader(IArray<signed char>& bytes)
{
    Assign(bytes, Bytes(std::begin(kHeader), std::end(kHeader)));
}

void LUpdateEngine::BuildStartMessages(IArray<signed char>& bytes)
{
    Bytes out;
    // Start A carries nine zero bytes. Both messages go into one array, A first.
    AppendMessage(out, kCommandStartA, Bytes(9, 0x00));
    AppendMessage(out, kCommandStartB, Bytes(std::begin(kStartBPayload), std::end(kStartBPayload)));
    Assign(bytes, out);
}

// Replaces the raw block in `bytes` with the whole message built from it. Each raw byte becomes
// two payload bytes, its low seven bits and then its top bit, so 0xC5 gives 0x45, 0x01. An n-byte
// block therefore yields 2n + 4 payload bytes.
void LUpdateEngine::BuildDataBlockMessage(IArray<signed char>& bytes)
{
    const int n = bytes.GetCount();
    Bytes payload;
    payload.reserve(static_cast<std::size_t>(2 * n + 4));
    std::uint32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = At(bytes, i);
        payload.push_back(b & 0x7F);
        payload.push_back(static_cast<std::uint8_t>(b >> 7));
        sum += b;
    }
    // The checksum is the sum of the raw bytes, sent as four seven-bit groups, lowest first; bits
    // above 28 are dropped. A sum of 1000 gives 0x68, 0x07, 0x00, 0x00.
    for (int shift = 0; shift < 28; shift += 7)
        payload.push_back(static_cast<std::uint8_t>((sum >> shift) & 0x7F));
    Bytes out;
    AppendMessage(out, kCommandDataBlock, payload);
    Assign(bytes, out);
}

// Only the length and bytes 0, 1, 3 and 4 are checked; byte 2 may hold any value.
bool LUpdateEngine::IsIdentityReply(const IArray<signed char>& bytes)
{
    return bytes.GetCount() == 15 && At(bytes, 0) == 0xF0 && At(bytes, 1) == 0x7E && At(bytes, 3) == 0x06 &&
           At(bytes, 4) == 0x02;
}

// Bytes 11 to 13 give the version: '1', '0', '9' yield 1.0.9 with the text "1.0.9". A reply
// shorter than 14 bytes gives zeros and empty text.
LUpdateEngineInterface::FirmwareVersion LUpdateEngine::ParseIdentityReplyVersion(const IArray<signed char>& bytes)
{
    FirmwareVersion version;
    if (bytes.GetCount() < 14)
        return version;
    const std::uint8_t c11 = At(bytes, 11), c12 = At(bytes, 12), c13 = At(bytes, 13);
    version.major = DigitValue(c11);
    version.minor = DigitValue(c12);
    version.build = DigitValue(c13);
    const wchar_t text[] = {Shown(c11), L'.', Shown(c12), L'.', Shown(c13), 0};
    version.text = text;
    return version;
}
