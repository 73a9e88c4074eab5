#pragma once
// FrameworkGlobals: the one process-wide record of the framework: the notification-center
// manager, the module instance, the running application, its services and the exit code.
#include <atomic>
#include <mutex>
#include <utility>

#include "QNFramework/ObjectBase/ModuleInstance.h"
#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

class IApplicationServices;
class LFrameworkApp;
class LNotificationCenterManager;

// A counted reference to one process-wide object whose class this record need not know:
// only the code that sets or reads it includes the class. Safe to use from several threads.
template <class T>
class CountedSlot {
public:
    RCPtr<T> Get() const
    {
        std::lock_guard lock(mMutex);
        return RCPtr<T>(mObject);
    }

    // The held object, made by `make` (returning RCPtr<T>) when the slot is empty.
    template <class Make>
    RCPtr<T> GetOrCreate(Make&& make)
    {
        std::lock_guard lock(mMutex);
        if (!mObject) {
            RCPtr<T> made = std::forward<Make>(make)();
            mObject = made.Get();
            mHolder = made;
        }
        return RCPtr<T>(mObject);
    }

    // Empties the slot first and only then drops the reference, so the object's destructor
    // never finds itself still published.
    void Reset()
    {
        RCPtr<LRefCountedObject> old;
        {
            std::lock_guard lock(mMutex);
            mObject = nullptr;
            old = std::move(mHolder);
        }
    }

    bool IsSet() const
    {
        std::lock_guard lock(mMutex);
        return mObject != nullptr;
    }

private:
    mutable std::mutex mMutex;
    T* mObject = nullptr;
    RCPtr<LRefCountedObject> mHolder; // keeps mObject alive
};

struct FrameworkGlobals {
    // Made on first use by LNotificationCenterManager::GetInstance; released by the
    // application's destructor.
    CountedSlot<LNotificationCenterManager> mNotificationCenterManager;
    // Set at start-up before any resource is loaded.
    ModuleInstance mInstance = nullptr;
    // Set by the application object's constructor, cleared by its destructor.
    LFrameworkApp* mApplication = nullptr;
    // What the application offers Foundation; null means the built-in defaults.
    std::atomic<IApplicationServices*> mApplicationServices{nullptr};
    // Returned by the program's entry; the update processor may set it.
    std::atomic<int> mExitCode{0};
    // The main window's class name, text that lives as long as the process.
    const wchar_t* mWindowClassName = nullptr;
};

FrameworkGlobals& GetFrameworkGlobals();

}
