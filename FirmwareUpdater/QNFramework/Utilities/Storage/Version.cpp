/*
 * Answers version queries from a table fixed at build time. The constructor reads nothing, and
 * lookups match entry names exactly.
 */
#include "QNFramework/Utilities/Storage/Version.h"

namespace QN {
namespace {

struct Entry {
    const char* name;
    const char* value;
};

// Set by the build from the project's name and version.
constexpr Entry kEntries[] = {
    {"CompanyName", QN_COMPANY_NAME},
    {"ProductName", QN_PRODUCT_NAME},
    {"ProductVersion", QN_PRODUCT_VERSION},
};

}

Version::Version(ModuleInstance) {}

WString Version::GetString(const std::string& name) const
{
    for (const Entry& entry : kEntries) {
        if (name == entry.name)
            return WString(entry.value);
    }
    return {};
}

}
