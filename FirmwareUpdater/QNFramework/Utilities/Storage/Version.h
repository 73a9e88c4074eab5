#pragma once
// Version: the program's own version block (company, product, product version), fixed when
// the program is built.
#include <string>

#include "QNFramework/ObjectBase/ModuleInstance.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class Version {
public:
    // The block is built into the program, so reading it cannot fail.
    explicit Version(ModuleInstance module = nullptr);

    // The value of an entry ("CompanyName", "ProductName", "ProductVersion"); empty when the
    // block has no such entry.
    WString GetString(const std::string& name) const;
    WString GetCompanyName() const { return GetString("CompanyName"); }
    WString GetProductName() const { return GetString("ProductName"); }
    WString GetProductVersion() const { return GetString("ProductVersion"); }
};

}
