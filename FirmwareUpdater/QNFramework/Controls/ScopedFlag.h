#pragma once
// A re-entry guard: raises a flag for a scope and puts back what it was.
namespace QN {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : mFlag(flag), mWas(flag) { flag = true; }
    ~ScopedFlag() { mFlag = mWas; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& mFlag;
    bool mWas;
};

}
