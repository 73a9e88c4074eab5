/*
 * Checks that the version resource gives the expected company, product and version strings, both
 * through the lookup by name and through the three getters. A name with different case, an unknown
 * name or an empty name yields an empty string.
 */
#include <gtest/gtest.h>

#include "QNFramework/Utilities/Storage/Version.h"

namespace QN {
namespace {

TEST(Version, Entries)
{
    const Version version;
    struct Case {
        const char* name;
        const wchar_t* value;
    } cases[] = {
        {"CompanyName", L"Quendra"},
        {"ProductName", L"Tolvar"},
        {"ProductVersion", L"1.0.1"},
        {"FileDescription", L""},
        {"productname", L""}, // names are exact
        {"", L""},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(version.GetString(c.name) == c.value) << c.name;
    EXPECT_TRUE(version.GetCompanyName() == L"Quendra");
    EXPECT_TRUE(version.GetProductName() == L"Tolvar");
    EXPECT_TRUE(version.GetProductVersion() == L"1.0.1");
}

}
}
