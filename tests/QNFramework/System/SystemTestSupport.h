#pragma once
// Helpers for the factory tests: built-in resources that go away with the test, and the
// texts of a loaded table.
#include <string>

#include "Platform/Resources/EmbeddedResources.h"
#include "QNFramework/System/ControlFactory.h"
#include "support/Text.h"

namespace QNTest {

class ScopedResource {
public:
    ScopedResource(std::string name, const std::string& bytes) : mName(std::move(name))
    {
        Platform::Resources::Register("QNXML", mName, bytes.data(), bytes.size());
    }
    ~ScopedResource() { Platform::Resources::Unregister("QNXML", mName); }
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;

private:
    std::string mName;
};

// The text of `id` in a table, or "<none>" when the table or the text is missing.
inline std::string TextOf(const QN::RCPtr<QN::LStringTable>& table, const wchar_t* id)
{
    QN::WString text;
    if (!table || !table->GetString(id, text))
        return "<none>";
    return Narrow(text);
}

}
