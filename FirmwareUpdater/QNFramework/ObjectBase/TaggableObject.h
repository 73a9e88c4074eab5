#pragma once
// LTaggableObject: the counted base of objects that travel as anonymous data (clipboard content,
// list-item data, menus, shared lists), able to carry one counted tag chosen by whoever holds it.
#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

class LTaggableObject : public virtual LRefCountedObject {
public:
    LTaggableObject() = default;

    // Null until set; the object holds it until replaced or until the object goes. A tag that
    // holds this object, directly or through others, keeps both alive for good.
    const RCPtr<LRefCountedObject>& GetTag() const { return mTag; }
    void SetTag(const RCPtr<LRefCountedObject>& tag) { mTag = tag; }

private:
    RCPtr<LRefCountedObject> mTag;
};

}
