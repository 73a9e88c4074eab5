#pragma once
// LHolder<T>: the smallest counted object, a counted box around one heap value.
#include <memory>

#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

template <class T>
class LHolder : public virtual LRefCountedObject {
public:
    static RCPtr<LHolder> Create() { return RCPtr<LHolder>(new LHolder(T{})); }
    static RCPtr<LHolder> Create(const T& value) { return RCPtr<LHolder>(new LHolder(value)); }

    T& Value() { return *mValue; }
    const T& Value() const { return *mValue; }

protected:
    // A derived box may add what must happen when the last holder lets go of the value.
    explicit LHolder(const T& value) : mValue(std::make_unique<T>(value)) {}

private:

    std::unique_ptr<T> mValue;
};

}
