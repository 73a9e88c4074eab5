/*
 * Declares the interface the application reaches its settings through, the proxy that implements
 * it over the library, and a counted class that owns one proxy by value and forwards each call to
 * it unchanged. Load must come first, because every export pointer is null until it succeeds.
 * OpenIniFile then yields the integer handle that every other file call takes, and CloseIniFile's
 * second argument is passed to the library as is. Strings cross the library boundary as UTF-8.
 */
#pragma once
// The settings-file service: `CIniFileManagerProxy` loads the settings library and forwards to
// its 15 exports; `LIniFileManager` is the counted service the application holds. Every
// operation fails softly (E_FAIL, false, 0) while the library or an export is missing.
#include <cstdint>
#include <memory>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace Platform::Settings {
// Only a forward declaration is needed, because the proxy holds its library through a unique_ptr.
class SharedLibrary;
}

namespace QN {

// What the application hands out from GetIniFileManager. Results use QNRESULT codes, and files are
// named by the integer handle OpenIniFile gives.
class IIniFileManager {
public:
    virtual ~IIniFileManager() = default;
    virtual QNRESULT Load(const WString& folder) = 0;
    virtual QNRESULT Unload() = 0;
    virtual QNRESULT OpenIniFile(const WString& path, const WString& version, const WString& product, int* handle) = 0;
    virtual QNRESULT WriteIniFile(int handle) = 0;
    virtual bool DoesNodeExist(int handle, const WString& node) = 0;
    virtual QNRESULT CloseIniFile(int handle, int writeFirst) = 0;
    virtual QNRESULT GetIniValueInt(int handle, const WString& key, int defaultValue, int* value) = 0;
    virtual QNRESULT SetIniValueInt(int handle, const WString& key, int value) = 0;
    virtual QNRESULT GetIniValueStr(int handle, const WString& key, const WString& defaultValue, WString& value) = 0;
    virtual QNRESULT SetIniValueStr(int handle, const WString& key, const WString& value) = 0;
    virtual QNRESULT GetKeyCount(int handle, const WString& node, int* count) = 0;
    virtual QNRESULT GetKeyNameAt(int handle, const WString& node, int index, WString& name) = 0;
    virtual QNRESULT GetArrayCount(int handle, const WString& name, int* count) = 0;
    virtual QNRESULT SetArrayCount(int handle, const WString& name, int count) = 0;
    virtual QNRESULT GetArrayItemAt(int handle, const WString& name, int index, WString& value) = 0;
    virtual QNRESULT SetArrayItemAt(int handle, const WString& name, int index, const WString& value) = 0;
    virtual QNRESULT RemoveArrayItemAt(int handle, const WString& name, int index) = 0;
};

// The library file looked for by Load: "libIniFileManager.so".
extern const char* const kIniFileManagerLibraryName;

}

// Lives outside QN and can be used on its own. LIniFileManager embeds one to become a counted
// service.
class CIniFileManagerProxy : public QN::IIniFileManager {
public:
    using WString = QN::WString;

    // A text longer than this (terminator included) is refused rather than allocated.
    static constexpr int kMaxTextBytes = 16 * 1024 * 1024;

    // The library object is created here but not opened until Load.
    CIniFileManagerProxy();
    // Unloads, so an instance that is still loaded closes its library when destroyed.
    ~CIniFileManagerProxy() override;

    // An empty folder loads the library by bare name; 1 when loaded already.
    QNRESULT Load(const WString& folder) override;
    // S_FALSE when nothing is loaded; otherwise whether the library closed.
    QNRESULT Unload() override;
    // `*handle` is 0 unless the library sets it.
    QNRESULT OpenIniFile(const WString& path, const WString& version, const WString& product, int* handle) override;
    QNRESULT WriteIniFile(int handle) override;
    bool DoesNodeExist(int handle, const WString& node) override;
    QNRESULT CloseIniFile(int handle, int writeFirst) override;
    // `*value` holds `defaultValue` when the export is missing.
    QNRESULT GetIniValueInt(int handle, const WString& key, int defaultValue, int* value) override;
    QNRESULT SetIniValueInt(int handle, const WString& key, int value) override;
    // `value` keeps `defaultValue` on any failure, including a text over kMaxTextBytes.
    QNRESULT GetIniValueStr(int handle, const WString& key, const WString& defaultValue, WString& value) override;
    QNRESULT SetIniValueStr(int handle, const WString& key, const WString& value) override;
    QNRESULT GetKeyCount(int handle, const WString& node, int* count) override;
    // `name` is empty on any failure.
    QNRESULT GetKeyNameAt(int handle, const WString& node, int index, WString& name) override;
    QNRESULT GetArrayCount(int handle, const WString& name, int* count) override;
    QNRESULT SetArrayCount(int handle, const WString& name, int count) override;
    // `value` is empty on any failure.
    QNRESULT GetArrayItemAt(int handle, const WString& name, int index, WString& value) override;
    QNRESULT SetArrayItemAt(int handle, const WString& name, int index, const WString& value) override;
    QNRESULT RemoveArrayItemAt(int handle, const WString& name, int index) override;

private:
    using OpenIniFileFn = int (*)(const char*, const char*, const char*, int*);
    using HandleFn = int (*)(int);
    using CloseIniFileFn = int (*)(int, int);
    using DoesNodeExistFn = bool (*)(int, const char*);
    using GetIntFn = int (*)(int, const char*, int, int*);
    using SetIntFn = int (*)(int, const char*, int);
    using GetStrFn = int (*)(int, const char*, const char*, char*, int, int*);
    using SetStrFn = int (*)(int, const char*, const char*);
    using GetCountFn = int (*)(int, const char*, int*);
    using GetAtFn = int (*)(int, const char*, int, char*, int, int*);
    using SetAtFn = int (*)(int, const char*, int, const char*);
    using RemoveAtFn = int (*)(int, const char*, int);
    // A text export called with a buffer; the proxy offers more room while it asks for it.
    template <class Call>
    static QNRESULT ReadText(Call&& call, WString& out);
    // Nulls all fifteen pointers. Unload calls it before closing the library.
    void ClearExports();

    // Null until Load resolves them and again after Unload. Each method checks only its own
    // pointer.
    OpenIniFileFn mOpenIniFile = nullptr;
    HandleFn mWriteIniFile = nullptr;
    CloseIniFileFn mCloseIniFile = nullptr;
    DoesNodeExistFn mDoesNodeExist = nullptr;
    GetIntFn mGetIniValueInt = nullptr;
    SetIntFn mSetIniValueInt = nullptr;
    GetStrFn mGetIniValueStr = nullptr;
    SetStrFn mSetIniValueStr = nullptr;
    GetCountFn mGetKeyCount = nullptr;
    GetAtFn mGetKeyNameAt = nullptr;
    // Shares its signature with the key count, and the array count setter shares the integer
    // setter's.
    GetCountFn mGetArrayCount = nullptr;
    SetIntFn mSetArrayCount = nullptr;
    GetAtFn mGetArrayItemAt = nullptr;
    SetAtFn mSetArrayItemAt = nullptr;
    RemoveAtFn mRemoveArrayItemAt = nullptr;
    // Declared last, but the destructor body unloads before any member is destroyed.
    std::unique_ptr<Platform::Settings::SharedLibrary> mLibrary;
};

namespace QN {

// Virtual inheritance of the counted base allows it to be shared with other bases of a derived
// class.
class LIniFileManager : public IIniFileManager, public virtual LRefCountedObject {
public:
    // The only way to make one, because the constructor is private.
    static RCPtr<LIniFileManager> Create();

    QNRESULT Load(const WString& folder) override { return mProxy.Load(folder); }
    QNRESULT Unload() override { return mProxy.Unload(); }
    QNRESULT OpenIniFile(const WString& path, const WString& version, const WString& product, int* handle) override
    {
        return mProxy.OpenIniFile(path, version, product, handle);
    }
    QNRESULT WriteIniFile(int handle) override { return mProxy.WriteIniFile(handle); }
    bool DoesNodeExist(int handle, const WString& node) override { return mProxy.DoesNodeExist(handle, node); }
    QNRESULT CloseIniFile(int handle, int writeFirst) override { return mProxy.CloseIniFile(handle, writeFirst); }
    QNRESULT GetIniValueInt(int handle, const WString& key, int defaultValue, int* value) override
    {
        return mProxy.GetIniValueInt(handle, key, defaultValue, value);
    }
    QNRESULT SetIniValueInt(int handle, const WString& key, int value) override
    {
        return mProxy.SetIniValueInt(handle, key, value);
    }
    QNRESULT GetIniValueStr(int handle, const WString& key, const WString& defaultValue, WString& value) override
    {
        return mProxy.GetIniValueStr(handle, key, defaultValue, value);
    }
    QNRESULT SetIniValueStr(int handle, const WString& key, const WString& value) override
    {
        return mProxy.SetIniValueStr(handle, key, value);
    }
    QNRESULT GetKeyCount(int handle, const WString& node, int* count) override
    {
        return mProxy.GetKeyCount(handle, node, count);
    }
    QNRESULT GetKeyNameAt(int handle, const WString& node, int index, WString& name) override
    {
        return mProxy.GetKeyNameAt(handle, node, index, name);
    }
    QNRESULT GetArrayCount(int handle, const WString& name, int* count) override
    {
        return mProxy.GetArrayCount(handle, name, count);
    }
    QNRESULT SetArrayCount(int handle, const WString& name, int count) override
    {
        return mProxy.SetArrayCount(handle, name, count);
    }
    QNRESULT GetArrayItemAt(int handle, const WString& name, int index, WString& value) override
    {
        return mProxy.GetArrayItemAt(handle, name, index, value);
    }
    QNRESULT SetArrayItemAt(int handle, const WString& name, int index, const WString& value) override
    {
        return mProxy.SetArrayItemAt(handle, name, index, value);
    }
    QNRESULT RemoveArrayItemAt(int handle, const WString& name, int index) override
    {
        return mProxy.RemoveArrayItemAt(handle, name, index);
    }

private:
    // Private, so every instance is reached through Create's counted pointer.
    LIniFileManager() = default;
    // Held by value, so the library stays loaded until the last reference goes, unless Unload is
    // called sooner.
    CIniFileManagerProxy mProxy;
};

}
