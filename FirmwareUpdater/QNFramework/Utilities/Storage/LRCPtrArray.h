#pragma once
// LRCPtrArray<T,N,M>: an RCPtrArray that is itself counted, so that one list can be shared
// (the look lists of skin descriptions).
#include "QNFramework/ObjectBase/TaggableObject.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace QN {

template <class T, int N, int M>
class LRCPtrArray : public RCPtrArray<T, N, M>, public virtual LTaggableObject {
public:
    static RCPtr<LRCPtrArray> Create(int count = 0, int capacity = 0)
    {
        return RCPtr<LRCPtrArray>(new LRCPtrArray(count, capacity));
    }

    LRCPtrArray(const LRCPtrArray&) = delete;
    LRCPtrArray& operator=(const LRCPtrArray&) = delete;

private:
    LRCPtrArray(int count, int capacity) : RCPtrArray<T, N, M>(count, capacity) {}
};

}
