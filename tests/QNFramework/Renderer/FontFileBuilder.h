#pragma once
// Small font files made on the fly for the font-file tests: an offset table, a directory of one
// "name" entry and the name table, alone or in a collection.
#include <cstdint>
#include <string>
#include <vector>

namespace FontFileBuilder {

struct NameRecord {
    int platform;
    int language;
    int nameId;
    std::string bytes; // as stored: 8-bit text, or big-endian UTF-16
};

inline std::string Utf16Be(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}

inline void Put16(std::string& b, std::size_t at, std::uint32_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

inline void Put32(std::string& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// One font's offset table, a directory of one "name" entry and the name table, placed at `base`.
inline std::string FontAt(std::size_t base, const std::vector<NameRecord>& records)
{
    std::string font(12 + 16, '\0');
    Put32(font, 0, 0x00010000);
    Put16(font, 4, 1);
    font.replace(12, 4, "name");
    const std::size_t table = base + font.size();
    Put32(font, 12 + 8, std::uint32_t(table));
    std::string name(6 + 12 * records.size(), '\0');
    Put16(name, 2, std::uint32_t(records.size()));
    Put16(name, 4, std::uint32_t(name.size()));
    std::string strings;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const NameRecord& r = records[i];
        const std::size_t at = 6 + 12 * i;
        Put16(name, at, std::uint32_t(r.platform));
        Put16(name, at + 4, std::uint32_t(r.language));
        Put16(name, at + 6, std::uint32_t(r.nameId));
        Put16(name, at + 8, std::uint32_t(r.bytes.size()));
        Put16(name, at + 10, std::uint32_t(strings.size()));
        strings += r.bytes;
    }
    return font + name + strings;
}

inline std::vector<NameRecord> WindowsNames(const std::u16string& family, const std::u16string& style)
{
    return {{3, 0x409, 1, Utf16Be(family)}, {3, 0x409, 2, Utf16Be(style)}};
}

inline std::string Collection(const std::vector<std::vector<NameRecord>>& fonts)
{
    std::string file(12 + 4 * fonts.size(), '\0');
    file.replace(0, 4, "ttcf");
    Put32(file, 4, 0x00010000);
    Put32(file, 8, std::uint32_t(fonts.size()));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        Put32(file, 12 + 4 * i, std::uint32_t(file.size()));
        file += FontAt(file.size(), fonts[i]);
    }
    return file;
}

}
