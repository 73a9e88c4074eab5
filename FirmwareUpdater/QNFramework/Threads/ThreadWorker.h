#pragma once
// LThreadWorker: a unit of work that a threader or the thread pool runs on a worker thread.
#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

class LThreadWorker : public virtual LRefCountedObject {
public:
    // Runs one task on the calling worker thread; `data` is the starter's choice (may be null).
    virtual QNRESULT DoThreadWorkerTask(const RCPtr<LRefCountedObject>& data) = 0;
};

}
