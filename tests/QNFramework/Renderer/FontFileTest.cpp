/*
 * Checks how LFontFileInfo reads font name tables into families with four style slots. The fonts
 * are either built in memory by FontFileBuilder and written to scratch files, or taken from the
 * installed DejaVu fonts. Each test scans a list of paths with ScanFiles and reads the result back
 * through GetFamilyCount, GetFamily, GetFilePath, GetFaceIndex and GetFileID. The scanned families
 * are static state shared by every test, so each test ends with Clear or a fresh scan. The
 * expected file IDs are the family index times four plus the style slot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "FontFileBuilder.h"
#include "QNFramework/Renderer/FontRenderer/FontFileInfo.h"
#include "QNFramework/Runtime/ApplicationServices.h"
#include "QNFramework/Utilities/Storage/Utf8.h"
#include "RenderTestSupport.h"
#include "support/ErrorOf.h"

using namespace QN;
using QNTest::ErrorOf;
using namespace FontFileBuilder;

namespace {

// Writes the bytes in binary mode so no newline translation changes them. The temporary stream is
// flushed and closed at the end of its statement, before the returned wide path is scanned.
WString Write(const std::string& name, const std::string& bytes)
{
    const std::string path = RenderTest::ScratchPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return FromUtf8(path, Utf8Errors::Stop);
}

// Returns the family name at an index, or "(none)" when GetFamily yields null. A missing family
// then shows as a plain mismatch rather than a null dereference.
WString Family(int index)
{
    const RCPtr<LFontFileInfo> info = LFontFileInfo::GetFamily(index);
    return info ? info->familyName : WString(L"(none)");
}

// Directory of the installed DejaVu fonts. Tests that list files from here fail, rather than skip,
// when the fonts are absent.
const WString kDejaVu = L"/usr/share/fonts/truetype/dejavu/";

}

TEST(FontFiles, RecordsEachNameTableUnderItsFamilyAndStyle)
{
    // One font to build from name records, the family it should produce, and the style slot its
    // path should fill.
    struct Case {
        const char* name;
        std::vector<NameRecord> records;
        const wchar_t* family; // null: nothing recorded
        int slot;
    };
    // Going by these cases, style names map onto the four slots without regard to case: Oblique is
    // italic, Book is regular and BOLD OBLIQUE is bold italic. Records in another language give no
    // family. A style record placed before its family record is still attached. A Mac byte with no
    // mapping becomes U+FFFD while the rest of the name is kept.
    const Case cases[] = {
        {"windows names", WindowsNames(u"Alpha", u"Bold"), L"Alpha", LFontFileInfo::kBold},
        {"mac names through UTF-8", {{1, 0, 1, "Beta"}, {1, 0, 2, "Italic"}}, L"Beta", LFontFileInfo::kItalic},
        {"oblique is italic", WindowsNames(u"Gamma", u"Oblique"), L"Gamma", LFontFileInfo::kItalic},
        {"bold oblique is bold italic", WindowsNames(u"Delta", u"BOLD OBLIQUE"), L"Delta", LFontFileInfo::kBoldItalic},
        {"book is regular", WindowsNames(u"Epsilon", u"Book"), L"Epsilon", LFontFileInfo::kRegular},
        {"a surrogate pair is one character", WindowsNames(u"Z\U0001D4D5", u"Regular"), L"Z\U0001D4D5",
         LFontFileInfo::kRegular},
        {"other languages are not read", {{3, 0x407, 1, Utf16Be(u"Zeta")}, {3, 0x407, 2, Utf16Be(u"Fett")}},
         nullptr, 0},
        {"a style before its family waits for it", {{3, 0x409, 2, Utf16Be(u"Bold")}, {3, 0x409, 1, Utf16Be(u"Eta")}},
         L"Eta", LFontFileInfo::kBold},
        {"a Mac Roman byte is replaced, the name survives", {{1, 0, 1, "Caf\x8e"}, {1, 0, 2, "Regular"}},
         L"Caf\uFFFD", LFontFileInfo::kRegular},
    };
    // Every case reuses one file name and rescans it. Expecting exactly one family (or none) each
    // time shows that ScanFiles replaces the previous scan instead of adding to it.
    for (const Case& c : cases) {
        const WString path = Write("font.ttf", FontAt(0, c.records));
        LFontFileInfo::ScanFiles({path});
        if (!c.family) {
            EXPECT_EQ(LFontFileInfo::GetFamilyCount(), 0) << c.name;
            continue;
        }
        // ASSERT rather than EXPECT, because GetFamily(0) is dereferenced below and would be null
        // if nothing was recorded.
        ASSERT_EQ(LFontFileInfo::GetFamilyCount(), 1) << c.name;
        EXPECT_EQ(Family(0), WString(c.family)) << c.name;
        EXPECT_EQ(LFontFileInfo::GetFamily(0)->paths[c.slot], path) << c.name;
    }
    // Empties the shared family list so the next test starts from nothing.
    LFontFileInfo::Clear();
}

TEST(FontFiles, PassesOverMalformedFilesAndKeepsTheRest)
{
    // One good font is copied and damaged in several ways; the scan must pass over each broken
    // file and still record the good one.
    std::string good = FontAt(0, WindowsNames(u"Good", u"Regular"));
    // Cuts the last eight bytes off an otherwise good font.
    std::string truncated = good.substr(0, good.size() - 8);
    std::string hugeCollection = Collection({WindowsNames(u"InTtc", u"Regular")});
    Put32(hugeCollection, 8, 0xFFFFFFFFu); // claims four billion fonts
    std::string pastTheEnd = FontAt(0, WindowsNames(u"Far", u"Regular"));
    Put32(pastTheEnd, 12 + 8, 0x7FFFFFF0u); // the name table's offset
    std::string manyTables = good;
    Put16(manyTables, 4, 0xFFFF);
    std::string manyRecords = good;
    Put16(manyRecords, 28 + 2, 0xFFFF);
    // Includes an empty file and a four-byte file holding only the collection tag. The
    // missing-file path has a suffix appended after writing, so no file exists under it.
    const std::vector<WString> paths = {
        Write("empty.ttf", ""),           Write("short.ttf", "ttcf"),
        Write("truncated.ttf", truncated), Write("huge.ttc", hugeCollection),
        Write("far.ttf", pastTheEnd),     Write("tables.ttf", manyTables),
        Write("records.ttf", manyRecords), Write("missing-file.ttf", "x") + L"-gone",
        Write("good.ttf", good),
    };
    LFontFileInfo::ScanFiles(paths);
    // Names are copied into std::wstring so std::find can compare them with wide literals.
    std::vector<std::wstring> families;
    for (int i = 0; i < LFontFileInfo::GetFamilyCount(); ++i)
        families.emplace_back(Family(i).GetBuffer());
    // The collection's one real font is still read, and so are the table and records that
    // lie within the file.
    EXPECT_NE(std::find(families.begin(), families.end(), L"Good"), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), L"InTtc"), families.end());
    // The font whose name-table offset points far past its end contributes no family.
    EXPECT_EQ(std::find(families.begin(), families.end(), L"Far"), families.end());
    LFontFileInfo::Clear();
}

TEST(FontFiles, ACollectionRecordsEachFaceWithItsIndex)
{
    const WString path = Write("pair.ttc", Collection({WindowsNames(u"First", u"Regular"),
                                                       WindowsNames(u"Second", u"Bold")}));
    // Both faces come from one collection file, so they share a path and are told apart by their
    // face index.
    LFontFileInfo::ScanFiles({path});
    ASSERT_EQ(LFontFileInfo::GetFamilyCount(), 2);
    EXPECT_EQ(Family(0), WString(L"First"));
    EXPECT_EQ(Family(1), WString(L"Second"));
    // Second sits in family 1 at the bold slot, so its file ID is 1 * 4 + 1.
    EXPECT_EQ(LFontFileInfo::GetFilePath(1 * 4 + 1), path);
    EXPECT_EQ(LFontFileInfo::GetFaceIndex(0), 0);
    EXPECT_EQ(LFontFileInfo::GetFaceIndex(1 * 4 + 1), 1);
    // Family 2 does not exist and -1 is out of range; both give an empty path rather than an
    // error.
    EXPECT_EQ(LFontFileInfo::GetFilePath(2 * 4), WString());
    EXPECT_EQ(LFontFileInfo::GetFilePath(-1), WString());
    LFontFileInfo::Clear();
}

TEST(FontFiles, DejaVuSansFillsItsFourSlotsInAnyListingOrder)
{
    // The ExtraLight file is scanned as well. Whatever it records, it must not take any of the
    // four slots checked below.
    std::vector<WString> files = {kDejaVu + L"DejaVuSans.ttf", kDejaVu + L"DejaVuSans-Oblique.ttf",
                                  kDejaVu + L"DejaVuSans-Bold.ttf", kDejaVu + L"DejaVuSans-BoldOblique.ttf",
                                  kDejaVu + L"DejaVuSans-ExtraLight.ttf"};
    // Sorting first makes next_permutation walk the orders from the lowest. Because '-' sorts
    // before '.', DejaVuSans-Bold.ttf comes first.
    std::sort(files.begin(), files.end(), [](const WString& a, const WString& b) {
        return std::wstring(a.GetBuffer()) < std::wstring(b.GetBuffer());
    });
    // Five files have 120 orders, and the loop stops after 24. Those first 24 keep the Bold file
    // in front while the other four files take all of their 4! orders.
    int orders = 0;
    do {
        LFontFileInfo::ScanFiles(files);
        // The family is searched by name because its index depends on the order in which files
        // were scanned.
        RCPtr<LFontFileInfo> sans;
        for (int i = 0; i < LFontFileInfo::GetFamilyCount(); ++i) {
            if (Family(i) == WString(L"DejaVu Sans"))
                sans = LFontFileInfo::GetFamily(i);
        }
        ASSERT_TRUE(sans) << "the DejaVu fonts (fonts-dejavu-core and -extra) are installed by tools/setup";
        EXPECT_EQ(sans->paths[LFontFileInfo::kRegular], kDejaVu + L"DejaVuSans.ttf");
        EXPECT_EQ(sans->paths[LFontFileInfo::kItalic], kDejaVu + L"DejaVuSans-Oblique.ttf");
        EXPECT_EQ(sans->paths[LFontFileInfo::kBold], kDejaVu + L"DejaVuSans-Bold.ttf");
        EXPECT_EQ(sans->paths[LFontFileInfo::kBoldItalic], kDejaVu + L"DejaVuSans-BoldOblique.ttf");
        ++orders;
    } while (std::next_permutation(files.begin(), files.end(), [](const WString& a, const WString& b) {
                 return std::wstring(a.GetBuffer()) < std::wstring(b.GetBuffer());
             }) && orders < 24);
    LFontFileInfo::Clear();
}

TEST(FontFiles, FontsMapToTheirFamilyOrTheSystemFont)
{
    // Answers DejaVu Serif as the system font face, which GetFileID falls back to when a requested
    // family is not found.
    struct Services : DefaultApplicationServices {
        WString GetSystemFontFace() override { return L"DejaVu Serif"; }
    } services;
    SetApplicationServices(&services);
    const WString boldOnly = Write("boldonly.ttf", FontAt(0, WindowsNames(u"Only Bold", u"Bold")));
    LFontFileInfo::ScanFiles({kDejaVu + L"DejaVuSans.ttf", kDejaVu + L"DejaVuSerif.ttf",
                              kDejaVu + L"DejaVuSans-Bold.ttf", boldOnly});
    // Indices follow the order in which families first appear in the list. The Sans Bold file
    // joins family 0 rather than making a new family.
    const int sans = 0, serif = 1, onlyBold = 2;
    ASSERT_EQ(Family(onlyBold), WString(L"Only Bold"));

    // Made first, so the shared font carries the lower-case spelling.
    const RCPtr<LFont> lower = LFont::GetFont(L"dejavu sans", 31.0f, 0);
    // The family lookup is case-sensitive, so "dejavu sans" misses and falls back to the system
    // font: DejaVu Serif's regular slot, 1 * 4.
    EXPECT_EQ(LFontFileInfo::GetFileID(lower), serif * 4) << "a name differing in case is not found";
    // Style 5 lands in DejaVu Sans's bold slot, 0 * 4 + 1. As the message says, the underline part
    // of the style makes no difference.
    EXPECT_EQ(LFontFileInfo::GetFileID(LFont::GetFont(L"DejaVu Sans", 32.0f, 5)), sans * 4 + 1)
        << "underline takes no part";
    // Only Bold's single file is bold, yet asking for regular finds family 2's regular slot,
    // because that file was placed there.
    EXPECT_EQ(LFontFileInfo::GetFileID(LFont::GetFont(L"Only Bold", 12.0f, 0)), onlyBold * 4);
    EXPECT_EQ(LFontFileInfo::GetFilePath(onlyBold * 4), boldOnly) << "the bold file, kept in the regular slot";
    EXPECT_EQ(LFontFileInfo::GetFamily(onlyBold)->paths[LFontFileInfo::kRegular], boldOnly);

    // After an empty scan there is no family at all, not even the system font. GetFileID therefore
    // raises a runtime error instead of falling back.
    LFontFileInfo::ScanFiles({});
    EXPECT_EQ(ErrorOf([] { LFontFileInfo::GetFileID(LFont::GetFont(L"Nothing", 12.0f, 0)); }),
              "Runtime Error : No font file was found : QN::LFontFileInfo::GetFileID : "
              "Renderer\\FontRenderer\\FontFileInfo : Line 464")
        << "no font at all is named as such";
    // Restores the default services and clears the families so later tests see neither.
    SetApplicationServices(nullptr);
    LFontFileInfo::Clear();
}
