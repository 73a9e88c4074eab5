#pragma once
// The program's profile: small binary entries worth keeping between runs (where the main window
// was), in $XDG_STATE_HOME/Quendra/Tolvar/Profile.ini. Entries are hex digits under a section;
// the file is replaced whole (temp file + rename), so a crash never leaves half of it. Only a
// regular file of at most kProfileSizeLimit bytes is read; anything else in its place (a FIFO,
// a device, a huge file) is refused: it counts as no profile and is left as it is, said once on
// stderr.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Platform::Profile {

// Far above what the program keeps (one entry of 88 digits), far below what costs a start.
inline constexpr std::size_t kProfileSizeLimit = 64 * 1024;

enum class SaveResult {
    Saved,
    Refused, // the file in place is refused (see above) and was left alone
    Failed,  // the file could not be written; the old one stays
};

// The profile file; empty when no state folder is known.
std::string GetProfilePath();

// The bytes of an entry; nothing when the file, the section or the key is missing, or the value
// is not an even number of hex digits.
std::optional<std::vector<std::uint8_t>> ReadBinary(const std::string& section, const std::string& key);

// Sets one entry and keeps the others.
SaveResult WriteBinary(const std::string& section, const std::string& key, std::span<const std::uint8_t> bytes);

// Upper-case hex digits, two per byte, and back (nothing for anything else).
std::string ToHex(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& digits);

}
