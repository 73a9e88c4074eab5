#pragma once
// Mutex: the framework's critical section; the thread that holds it may enter it again.
// MutexLock enters it for one scope, so every exit path (an exception too) leaves it.
#include <mutex>

namespace QN {

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    virtual ~Mutex() = default;

    void Lock() { mSection.lock(); }
    void Unlock() { mSection.unlock(); }

private:
    std::recursive_mutex mSection;
};

// A null mutex is no lock at all: pools that are not shared between threads have none.
class MutexLock {
public:
    explicit MutexLock(Mutex* mutex) : mMutex(mutex)
    {
        if (mMutex)
            mMutex->Lock();
    }
    explicit MutexLock(Mutex& mutex) : MutexLock(&mutex) {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock()
    {
        if (mMutex)
            mMutex->Unlock();
    }

private:
    Mutex* mMutex;
};

}
