/*
 * Fills the process-wide family table by reading each font file's table directory, finding its
 * "name" table and recording each family and style pair found there. ScanFiles clears the table
 * and then refills it in the order given. GetFileID resolves a font to a family, trying its face
 * name and then the system face, remembers that in a map keyed on the font's unique id, and fills
 * an empty style slot from the nearest filled one. GetFilePath and GetFaceIndex decode the
 * resulting id back into a file and a face.
 */
#include "QNFramework/Renderer/FontRenderer/FontFileInfo.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "Platform/FreeType/FreeType.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Storage/AsciiFold.h"
#include "QNFramework/Utilities/Storage/QNFile.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

constexpr const char* kSource = "Renderer\\FontRenderer\\FontFileInfo";
// Bounds for what a malformed file may claim.
constexpr std::uint32_t kMaxFontsInCollection = 256;
// Caps how many directory entries of one font are read.
constexpr int kMaxTables = 512;

struct Tables {
    // Each entry's index equals its position in this vector, because Record appends with the
    // current size and only Clear removes entries.
    std::vector<RCPtr<LFontFileInfo>> families;
    // Font unique id to family index: an id is never given to another font.
    std::unordered_map<int, int> fonts;
};

Tables& GetTables()
{
    // A function-local static built on first use. Every static member of LFontFileInfo reads and
    // writes this one instance.
    static Tables tables;
    return tables;
}

// A file read through the file layer, every read checked against its length.
class FontFile {
public:
    explicit FontFile(const WString& path) : mFile(path, WString(), File::kRead)
    {
        // A file that fails to open keeps length 0, and IsOpen then reports false, as it does for
        // an empty file.
        mLength = mFile.IsOpen() ? mFile.GetLength() : 0;
    }
    bool IsOpen() const { return mFile.IsOpen() && mLength > 0; }
    std::int64_t GetLength() const { return mLength; }
    bool Read(std::int64_t offset, std::size_t count, std::vector<std::uint8_t>& out)
    {
        out.assign(count, 0);
        // The check is written as offset > length - count so that a large offset cannot overflow a
        // sum. Example: length 100, offset 90, count 12 fails because 90 > 88. On failure the
        // buffer still holds count zeros.
        if (offset < 0 || std::int64_t(count) > mLength || offset > mLength - std::int64_t(count))
            return false;
        // A short read counts as failure.
        return count == 0 || mFile.Read(out.data(), int(count), offset) == int(count);
    }

private:
    File mFile;
    std::int64_t mLength = 0;
};

std::uint32_t Be16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Reading past the buffer gives 0 instead of going out of bounds, and callers treat that as an
    // empty count or offset.
    return at + 2 <= b.size() ? std::uint32_t(b[at]) << 8 | b[at + 1] : 0;
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return at + 4 <= b.size() ? Be16(b, at) << 16 | Be16(b, at + 2) : 0;
}

// Big-endian UTF-16 with surrogate pairs combined; an unpaired surrogate becomes U+FFFD.
WString DecodeUtf16Be(const std::uint8_t* bytes, std::size_t length)
{
    std::wstring text;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        std::uint32_t unit = std::uint32_t(bytes[i]) << 8 | bytes[i + 1];
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i
        // moves past both units.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
            const std::uint32_t low = std::uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A unit is still a surrogate here only if it was unpaired: a lone high surrogate, or any
        // low surrogate.
        if (unit >= 0xD800 && unit < 0xE000)
            unit = 0xFFFD;
        if (unit == 0)
            break; // a wide text ends at a zero
        text += wchar_t(unit);
    }
    return WString(text.c_str());
}

std::wstring Folded(const WString& text)
{
    std::wstring out(text.GetBuffer(), std::size_t(text.GetLength()));
    for (wchar_t& c : out)
        c = FoldAscii(c);
    return out;
}

// Oblique faces are the italic ones of their family. -1: a style of none of the four names,
// which fills the regular slot only while it is empty.
int SlotOf(const std::wstring& style)
{
    // Compares against lower-case words because ReadNameTable folds the style before passing it
    // in.
    if (style == L"bold")
        return LFontFileInfo::kBold;
    if (style == L"italic" || style == L"oblique")
        return LFontFileInfo::kItalic;
    if (style == L"bold italic" || style == L"bold oblique")
        return LFontFileInfo::kBoldItalic;
    if (style == L"regular" || style == L"book" || style == L"normal" || style == L"roman")
        return LFontFileInfo::kRegular;
    return -1;
}

RCPtr<LFontFileInfo> FindFamily(const WString& name)
{
    auto& families = GetTables().families;
    for (auto it = families.rbegin(); it != families.rend(); ++it) {
        if ((*it)->familyName == name)
            return *it;
    }
    return nullptr;
}

void Record(const WString& family, const std::wstring& style, const WString& path, int faceIndex)
{
    RCPtr<LFontFileInfo> info = FindFamily(family);
    if (!info) {
        auto& families = GetTables().families;
        // The new family's index is its position in the vector, and GetFileID builds the face id
        // from it.
        info = new LFontFileInfo(int(families.size()));
        families.push_back(info);
    }
    info->familyName = family;
    int slot = SlotOf(style);
    // Example: a "light" face fills the regular slot of a family that has none yet but never
    // replaces one. A later "regular" face does replace it, because a named slot is always
    // overwritten.
    if (slot < 0) {
        if (!info->paths[LFontFileInfo::kRegular].IsEmpty())
            return;
        slot = LFontFileInfo::kRegular;
    }
    info->paths[slot] = path;
    info->faceIndices[slot] = faceIndex;
}

// The names of one font's "name" table.
void ReadNameTable(FontFile& file, std::int64_t tableOffset, const WString& path, int faceIndex)
{
    std::vector<std::uint8_t> header;
    if (!file.Read(tableOffset, 6, header))
        return;
    // The header holds the record count at byte 2 and the offset of the string storage at byte 4.
    const std::uint32_t count = Be16(header, 2);
    const std::uint32_t storage = Be16(header, 4);
    // Everything a record may point at: the records, then up to the storage offset plus two
    // 16-bit values past it; cut at the end of the file.
    const std::int64_t wanted = 6 + 12 * std::int64_t(count) + storage + 2 * 0x10000;
    // Example: 10 records with storage at 126 want 6 + 120 + 126 + 131072 bytes, cut to what is
    // left of the file after the table's start.
    const std::int64_t available = std::min(wanted, file.GetLength() - tableOffset);
    std::vector<std::uint8_t> table;
    if (available < 6 || !file.Read(tableOffset, std::size_t(available), table))
        return;
    WString family;
    std::wstring style;
    bool familyTaken = false;
    bool styleTaken = false;
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::size_t at = 6 + 12 * std::size_t(r);
        if (at + 12 > table.size())
            return;
        const std::uint32_t platform = Be16(table, at);
        const std::uint32_t language = Be16(table, at + 4);
        const std::uint32_t nameId = Be16(table, at + 6);
        const std::uint32_t length = Be16(table, at + 8);
        const std::uint32_t offset = Be16(table, at + 10);
        // Only Macintosh English (language 0) and Windows US-English (0x409) records are read.
        // Name id 1 is the family and 2 is the subfamily, which serves as the style.
        if (!((platform == 1 && language == 0) || (platform == 3 && language == 0x409)))
            continue;
        if (nameId != 1 && nameId != 2)
            continue;
        const std::size_t start = std::size_t(storage) + offset;
        if (start + length > table.size())
            continue;
        const std::uint8_t* bytes = table.data() + start;
        // Macintosh strings are decoded as UTF-8 with bad bytes replaced, Windows strings as
        // big-endian UTF-16.
        const WString text =
            platform == 1
                ? FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length), Utf8Errors::Replace)
                : DecodeUtf16Be(bytes, length);
        if (text.IsEmpty())
            continue;
        // The first family and the first style seen form a pair, which is recorded and then reset.
        // A table that lists both platforms therefore records the same face twice, and the second
        // call overwrites the same slot. A style seen before any family waits for one.
        if (nameId == 1 && !familyTaken) {
            family = text;
            familyTaken = true;
        } else if (nameId == 2 && !styleTaken) {
            style = Folded(text);
            styleTaken = true;
            if (!familyTaken)
                continue;
        }
        if (familyTaken && styleTaken) {
            Record(family, style, path, faceIndex);
            familyTaken = false;
            styleTaken = false;
        }
    }
}

void ReadFont(FontFile& file, std::int64_t offset, const WString& path, int faceIndex)
{
    std::vector<std::uint8_t> head;
    if (!file.Read(offset, 12, head))
        return;
    // The table count comes from bytes 4 and 5 of the font's header and is capped at kMaxTables.
    const int tables = int(std::min<std::uint32_t>(Be16(head, 4), kMaxTables));
    std::vector<std::uint8_t> entry;
    for (int t = 0; t < tables; ++t) {
        if (!file.Read(offset + 12 + 16 * std::int64_t(t), 16, entry))
            return;
        if (entry[0] == 0)
            return; // an empty tag ends the directory
        std::wstring tag;
        // The tag is folded before the comparison, so "NAME" matches as well as "name".
        for (int i = 0; i < 4 && entry[std::size_t(i)] != 0; ++i)
            tag += FoldAscii(wchar_t(entry[std::size_t(i)]));
        if (tag != L"name")
            continue;
        // Only the first name table in the directory is read.
        ReadNameTable(file, Be32(entry, 8), path, faceIndex);
        return;
    }
}

void ScanFile(const WString& path)
{
    FontFile file(path);
    if (!file.IsOpen())
        return;
    std::vector<std::uint8_t> header;
    if (!file.Read(0, 12, header))
        return;
    // Anything that does not start with the collection tag is read as a single font at offset 0,
    // with face index 0.
    if (!(header[0] == 't' && header[1] == 't' && header[2] == 'c' && header[3] == 'f')) {
        ReadFont(file, 0, path, 0);
        return;
    }
    // A collection: its count may claim anything, so it is held to what the file can hold.
    const std::uint32_t claimed = Be32(header, 8);
    // Example: a 40-byte file that claims 1000 fonts has room for (40 - 12) / 4 = 7 offsets, so at
    // most 7 fonts are read.
    const std::int64_t fits = (file.GetLength() - 12) / 4;
    const std::uint32_t count =
        std::uint32_t(std::min<std::int64_t>({std::int64_t(claimed), std::int64_t(kMaxFontsInCollection), fits}));
    std::vector<std::uint8_t> offsets;
    if (!file.Read(12, 4 * std::size_t(count), offsets))
        return;
    for (std::uint32_t i = 0; i < count; ++i)
        ReadFont(file, Be32(offsets, 4 * std::size_t(i)), path, int(i));
}

bool HasExtension(const std::string& path, std::string_view extension)
{
    if (path.size() < extension.size())
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        // Only the path's character is folded, so the extension passed in must already be lower
        // case; ".TTF" then matches ".ttf".
        if (FoldAscii(path[path.size() - extension.size() + i]) != extension[i])
            return false;
    }
    return true;
}

}

void LFontFileInfo::Clear()
{
    GetTables().families.clear();
    GetTables().fonts.clear();
}

QNRESULT LFontFileInfo::ScanFiles(const std::vector<WString>& paths)
{
    // Clearing also drops the font map. Family positions change on a rebuild, so old entries would
    // point at the wrong family.
    Clear();
    for (const WString& path : paths)
        ScanFile(path);
    return S_OK;
}

QNRESULT LFontFileInfo::ScanFontFolder()
{
    const std::vector<std::string> files = Platform::FreeType::ListFontFiles();
    std::vector<WString> paths;
    // With the extension loop on the outside, every .ttf is scanned before any .ttc, so a style
    // slot found in both kinds keeps the .ttc file.
    for (std::string_view extension : {".ttf", ".ttc"}) {
        for (const std::string& file : files) {
            if (HasExtension(file, extension) && IsUtf8(file))
                paths.push_back(FromUtf8(file, Utf8Errors::Stop));
        }
    }
    return ScanFiles(paths);
}

int LFontFileInfo::GetFileID(const RCPtr<LFont>& font)
{
    if (!font)
        Throw<std::runtime_error>("", "QN::LFontFileInfo::GetFileID", kSource, 464);
    Tables& tables = GetTables();
    int family = -1;
    // The map is keyed on the font's unique id, so the name lookup runs at most once per font
    // between scans.
    const auto found = tables.fonts.find(LFont::GetUniqueID(font));
    if (found != tables.fonts.end()) {
        family = found->second;
    } else {
        RCPtr<LFontFileInfo> info = FindFamily(font->GetFaceName());
        if (!info)
            info = FindFamily(GetApplicationServices().GetSystemFontFace());
        // Without a single font file nothing can be drawn; the start-up error says why.
        if (!info && tables.families.empty())
            Throw<std::runtime_error>("No font file was found", "QN::LFontFileInfo::GetFileID", kSource, 464);
        if (!info)
            Throw<std::runtime_error>("", "QN::LFontFileInfo::GetFileID", kSource, 464);
        family = info->index;
        tables.fonts[LFont::GetUniqueID(font)] = family;
    }
    LFontFileInfo& info = *tables.families[std::size_t(family)];
    // The low two bits index the slots directly: 0 regular, 1 bold, 2 italic, 3 bold italic.
    const int style = font->GetStyle() & 3;
    static constexpr int kOrder[4][4] = {
        {kRegular, kBold, kItalic, kBoldItalic},
        {kBold, kBoldItalic, kRegular, kItalic},
        {kItalic, kBoldItalic, kRegular, kBold},
        {kBoldItalic, kBold, kItalic, kRegular},
    };
    // Example: a bold request (row 1) in a family that has only regular and italic files tries
    // bold, then bold italic, then regular, and copies the regular file into the bold slot, so
    // later calls find it already filled.
    if (info.paths[style].IsEmpty()) {
        for (int slot : kOrder[style]) {
            if (!info.paths[slot].IsEmpty()) {
                info.paths[style] = info.paths[slot];
                info.faceIndices[style] = info.faceIndices[slot];
                break;
            }
        }
    }
    // Example: family 3 in italic gives 3 x 4 + 2 = 14, and GetFilePath splits it back with id >>
    // 2 and id & 3.
    return family * 4 + style;
}

WString LFontFileInfo::GetFilePath(int id)
{
    const auto& families = GetTables().families;
    if (id < 0 || std::size_t(id >> 2) >= families.size())
        return {};
    return families[std::size_t(id >> 2)]->paths[id & 3];
}

int LFontFileInfo::GetFaceIndex(int id)
{
    const auto& families = GetTables().families;
    // Out of range this gives 0, the same value as a file's first face.
    if (id < 0 || std::size_t(id >> 2) >= families.size())
        return 0;
    return families[std::size_t(id >> 2)]->faceIndices[id & 3];
}

int LFontFileInfo::GetFamilyCount()
{
    return int(GetTables().families.size());
}

RCPtr<LFontFileInfo> LFontFileInfo::GetFamily(int index)
{
    const auto& families = GetTables().families;
    if (index < 0 || std::size_t(index) >= families.size())
        return nullptr;
    return families[std::size_t(index)];
}

}
