/*
 * Forwards each settings operation to a shared library that Load opens from a given folder,
 * through function pointers looked up by name. Load resolves all fifteen exports and succeeds only
 * when every one was found. Unload nulls the pointers before closing the library, and the
 * destructor unloads. Each forwarding method converts its wide-string arguments to UTF-8, presets
 * its out-parameters, and returns E_FAIL when its own export is null. The three exports that hand
 * back text share ReadText, which calls again with a larger buffer while the library answers that
 * the buffer is too small.
 */
#include "QNFramework/Application/IniFileManager.h"

#include <vector>

#include "Platform/Settings/SharedLibrary.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

const char* const kIniFileManagerLibraryName = "libIniFileManager.so";

// The constructor is private, so this is the only way to make one, and it comes back already
// counted.
RCPtr<LIniFileManager> LIniFileManager::Create()
{
    return RCPtr<LIniFileManager>(new LIniFileManager);
}

}

using QN::ToUtf8;
using QN::WString;

namespace {

// ReadText treats this result as "the buffer is too small; `needed` holds the size wanted" and
// offers a bigger buffer.
constexpr int kBufferTooSmall = -2;
// The size of the first buffer offered to a text export, so a short text costs a single call.
constexpr int kFirstBufferBytes = 1024;

// Casts the address found under `name` to the export's own function-pointer type. Load tests the
// pointers only after all fifteen are resolved.
template <class Fn>
void Resolve(const Platform::Settings::SharedLibrary& library, const char* name, Fn& out)
{
    out = reinterpret_cast<Fn>(library.Find(name));
}

}

// The library object is made here, unopened, so `mLibrary` is never null and every method can
// dereference it without a check.
CIniFileManagerProxy::CIniFileManagerProxy() : mLibrary(std::make_unique<Platform::Settings::SharedLibrary>()) {}

CIniFileManagerProxy::~CIniFileManagerProxy()
{
    // Closes the library and nulls the exports if it is still open. When it was never loaded, the
    // result is S_FALSE and nothing happens.
    Unload();
}

// An open library is not reopened or re-resolved. A partly resolved library stays open with
// E_FAIL, and the exports it did find remain callable.
QNRESULT CIniFileManagerProxy::Load(const WString& folder)
{
    if (mLibrary->IsOpen())
        return S_FALSE;
    WString path = folder;
    // Adds a slash only when one is missing. For example, "/opt/app" and "/opt/app/" both give
    // "/opt/app/libIniFileManager.so".
    if (!path.IsEmpty() && path.GetBuffer()[path.GetLength() - 1] != L'/')
        path += L"/";
    path += WString(QN::kIniFileManagerLibraryName);
    if (!mLibrary->Open(ToUtf8(path)))
        return E_FAIL;
    Resolve(*mLibrary, "OpenIniFile", mOpenIniFile);
    Resolve(*mLibrary, "WriteIniFile", mWriteIniFile);
    Resolve(*mLibrary, "CloseIniFile", mCloseIniFile);
    Resolve(*mLibrary, "DoesNodeExist", mDoesNodeExist);
    Resolve(*mLibrary, "GetIniValueInt", mGetIniValueInt);
    Resolve(*mLibrary, "SetIniValueInt", mSetIniValueInt);
    Resolve(*mLibrary, "GetIniValueStr", mGetIniValueStr);
    Resolve(*mLibrary, "SetIniValueStr", mSetIniValueStr);
    Resolve(*mLibrary, "GetKeyCount", mGetKeyCount);
    Resolve(*mLibrary, "GetKeyNameAt", mGetKeyNameAt);
    Resolve(*mLibrary, "GetArrayCount", mGetArrayCount);
    Resolve(*mLibrary, "SetArrayCount", mSetArrayCount);
    Resolve(*mLibrary, "GetArrayItemAt", mGetArrayItemAt);
    Resolve(*mLibrary, "SetArrayItemAt", mSetArrayItemAt);
    Resolve(*mLibrary, "RemoveArrayItemAt", mRemoveArrayItemAt);
    // One missing export fails the whole load, even though each method also guards its own
    // pointer.
    const bool all = mOpenIniFile && mWriteIniFile && mCloseIniFile && mDoesNodeExist && mGetIniValueInt &&
                     mSetIniValueInt && mGetIniValueStr && mSetIniValueStr && mGetKeyCount && mGetKeyNameAt &&
                     mGetArrayCount && mSetArrayCount && mGetArrayItemAt && mSetArrayItemAt && mRemoveArrayItemAt;
    return all ? S_OK : E_FAIL;
}

QNRESULT CIniFileManagerProxy::Unload()
{
    // S_FALSE when nothing is loaded, so Unload may be called any number of times.
    if (!mLibrary->IsOpen())
        return S_FALSE;
    // The pointers are nulled before Close, so no method can call into a library that has been
    // closed.
    ClearExports();
    return mLibrary->Close() ? S_OK : E_FAIL;
}

void CIniFileManagerProxy::ClearExports()
{
    mOpenIniFile = nullptr;
    mWriteIniFile = nullptr;
    mCloseIniFile = nullptr;
    mDoesNodeExist = nullptr;
    mGetIniValueInt = nullptr;
    mSetIniValueInt = nullptr;
    mGetIniValueStr = nullptr;
    mSetIniValueStr = nullptr;
    mGetKeyCount = nullptr;
    mGetKeyNameAt = nullptr;
    mGetArrayCount = nullptr;
    mSetArrayCount = nullptr;
    mGetArrayItemAt = nullptr;
    mSetArrayItemAt = nullptr;
    mRemoveArrayItemAt = nullptr;
}

// The library says how much room a long text needs; a size that does not grow the buffer or
// is past all reason is not believed, and the whole text comes back however long it is.
template <class Call>
QNRESULT CIniFileManagerProxy::ReadText(Call&& call, WString& out)
{
    // The buffer starts zero-filled, so a call that writes nothing still reads back as an empty
    // text.
    std::vector<char> buffer(kFirstBufferBytes, 0);
    int needed = 0;
    QNRESULT result = call(buffer.data(), int(buffer.size()), &needed);
    // There are at most three regrows, so four calls in all. A reported size that is no larger
    // than the buffer is not believed. For example, 1024 is offered and 5000 is asked, so 5000 is
    // offered; if the library answers -2 with 5000 again, the result is E_FAIL.
    for (int attempt = 0; result == kBufferTooSmall && attempt < 3; ++attempt) {
        if (needed <= int(buffer.size()) || needed > kMaxTextBytes)
            return E_FAIL;
        buffer.assign(std::size_t(needed), 0);
        needed = 0;
        result = call(buffer.data(), int(buffer.size()), &needed);
    }
    // The library still wanted more room after the third regrow.
    if (result == kBufferTooSmall)
        return E_FAIL;
    // Other library errors are passed through unchanged, and `out` keeps whatever the caller
    // preset.
    if (result != S_OK)
        return result;
    // Forces a terminator into the last byte, so decoding stops inside the buffer even when the
    // library filled it to the end.
    buffer.back() = 0;
    out = QN::FromUtf8(buffer.data(), QN::Utf8Errors::Stop);
    return S_OK;
}

QNRESULT CIniFileManagerProxy::OpenIniFile(const WString& path, const WString& version, const WString& product,
                                           int* handle)
{
    // The handle is zeroed first, so a caller that reads it after a failure sees 0.
    if (handle)
        *handle = 0;
    if (!mOpenIniFile)
        return E_FAIL;
    return mOpenIniFile(ToUtf8(path).c_str(), ToUtf8(version).c_str(), ToUtf8(product).c_str(), handle);
}

QNRESULT CIniFileManagerProxy::WriteIniFile(int handle)
{
    return mWriteIniFile ? mWriteIniFile(handle) : E_FAIL;
}

bool CIniFileManagerProxy::DoesNodeExist(int handle, const WString& node)
{
    // Answers false when the export is missing, which the caller cannot tell apart from an absent
    // node.
    return mDoesNodeExist && mDoesNodeExist(handle, ToUtf8(node).c_str());
}

QNRESULT CIniFileManagerProxy::CloseIniFile(int handle, int writeFirst)
{
    return mCloseIniFile ? mCloseIniFile(handle, writeFirst) : E_FAIL;
}

QNRESULT CIniFileManagerProxy::GetIniValueInt(int handle, const WString& key, int defaultValue, int* value)
{
    // The default is stored before the call, so it is what the caller sees when the export is
    // missing.
    if (value)
        *value = defaultValue;
    return mGetIniValueInt ? mGetIniValueInt(handle, ToUtf8(key).c_str(), defaultValue, value) : E_FAIL;
}

QNRESULT CIniFileManagerProxy::SetIniValueInt(int handle, const WString& key, int value)
{
    return mSetIniValueInt ? mSetIniValueInt(handle, ToUtf8(key).c_str(), value) : E_FAIL;
}

QNRESULT CIniFileManagerProxy::GetIniValueStr(int handle, const WString& key, const WString& defaultValue,
                                              WString& value)
{
    // Only a successful ReadText overwrites `value`, so every failure leaves the default in place.
    value = defaultValue;
    if (!mGetIniValueStr)
        return E_FAIL;
    // The UTF-8 copies live outside the lambda, so their pointers stay valid across every retry
    // ReadText makes.
    const std::string key8 = ToUtf8(key);
    const std::string default8 = ToUtf8(defaultValue);
    return ReadText([&](char* buffer, int size, int* needed) {
        return mGetIniValueStr(handle, key8.c_str(), default8.c_str(), buffer, size, needed);
    }, value);
}

QNRESULT CIniFileManagerProxy::SetIniValueStr(int handle, const WString& key, const WString& value)
{
    return mSetIniValueStr ? mSetIniValueStr(handle, ToUtf8(key).c_str(), ToUtf8(value).c_str()) : E_FAIL;
}

QNRESULT CIniFileManagerProxy::GetKeyCount(int handle, const WString& node, int* count)
{
    // The count is zeroed first, so a failed lookup reads as zero keys.
    if (count)
        *count = 0;
    return mGetKeyCount ? mGetKeyCount(handle, ToUtf8(node).c_str(), count) : E_FAIL;
}

QNRESULT CIniFileManagerProxy::GetKeyNameAt(int handle, const WString& node, int index, WString& name)
{
    // Emptied first, so any failure returns an empty name.
    name.Empty();
    if (!mGetKeyNameAt)
        return E_FAIL;
    const std::string node8 = ToUtf8(node);
    return ReadText([&](char* buffer, int size, int* needed) {
        return mGetKeyNameAt(handle, node8.c_str(), index, buffer, size, needed);
    }, name);
}

QNRESULT CIniFileManagerProxy::GetArrayCount(int handle, const WString& name, int* count)
{
    // Zeroed first, so a failed lookup reads as an empty array.
    if (count)
        *count = 0;
    return mGetArrayCount ? mGetArrayCount(handle, ToUtf8(name).c_str(), count) : E_FAIL;
}

QNRESULT CIniFileManagerProxy::SetArrayCount(int handle, const WString& name, int count)
{
    return mSetArrayCount ? mSetArrayCount(handle, ToUtf8(name).c_str(), count) : E_FAIL;
}

QNRESULT CIniFileManagerProxy::GetArrayItemAt(int handle, const WString& name, int index, WString& value)
{
    // Emptied first, so any failure returns an empty value.
    value.Empty();
    if (!mGetArrayItemAt)
        return E_FAIL;
    const std::string name8 = ToUtf8(name);
    return ReadText([&](char* buffer, int size, int* needed) {
        return mGetArrayItemAt(handle, name8.c_str(), index, buffer, size, needed);
    }, value);
}

QNRESULT CIniFileManagerProxy::SetArrayItemAt(int handle, const WString& name, int index, const WString& value)
{
    return mSetArrayItemAt ? mSetArrayItemAt(handle, ToUtf8(name).c_str(), index, ToUtf8(value).c_str())
                           : E_FAIL;
}

QNRESULT CIniFileManagerProxy::RemoveArrayItemAt(int handle, const WString& name, int index)
{
    return mRemoveArrayItemAt ? mRemoveArrayItemAt(handle, ToUtf8(name).c_str(), index) : E_FAIL;
}
