#pragma once
// Lets a backend thread call out to a listener while its owner may shut the listener off at any
// moment: Close returns only when no call is running, unless it is made from inside that call.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Platform::Midi {

class CallGate {
public:
    explicit CallGate(bool open) : mOpen(open) {}
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    void Open();
    void Close();
    bool IsOpen() const;

    // Runs `call` if the gate is open; false when it was closed. Calls from two threads take turns
    // (a port's removal tells its listener from the remover's thread); one from inside a call nests.
    template <class F>
    bool Call(F&& call)
    {
        if (!Enter())
            return false;
        struct Leaver {
            CallGate& gate;
            ~Leaver() { gate.Leave(); }
        } leaver{*this};
        call();
        return true;
    }

private:
    bool Enter();
    void Leave();

    mutable std::mutex mMutex;
    std::condition_variable mIdle;
    bool mOpen;
    // The calls running, all on mCaller's thread.
    int mDepth = 0;
    std::thread::id mCaller;
};

}
