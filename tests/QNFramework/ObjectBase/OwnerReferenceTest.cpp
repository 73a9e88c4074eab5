#include <gtest/gtest.h>

#include "QNFramework/ObjectBase/OwnerRCPtr.h"
#include "QNFramework/ObjectBase/TaggableObject.h"

namespace QN {
namespace {

struct Parent : public virtual LRefCountedObject {
    ~Parent() override
    {
        if (deaths)
            ++*deaths;
    }
    QNRESULT DetachFromOwners() override
    {
        ++detachCalls;
        return LRefCountedObject::DetachFromOwners();
    }
    int detachCalls = 0;
    int* deaths = nullptr;
};

struct Child : public virtual LRefCountedObject {
    OwnerRCPtr<Parent> parent;
};

TEST(OwnerRCPtr, MovingALinkMarksTheNewObjectAndUnmarksTheOldBeforeLettingGo)
{
    // The old parent keeps one outside holder. Dropping the link before unmarking it would
    // leave that holder looking like the last one outside the owners and run the old
    // parent's detach hook while it is still in use.
    RCPtr<Parent> first(new Parent);
    RCPtr<Parent> second(new Parent);
    RCPtr<Child> child(new Child);
    child->parent.Reset(first.Get());
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(first->GetOwnerRefCount(), 1);

    child->parent.Reset(first.Get());  // the same object: nothing changes
    EXPECT_EQ(first->GetOwnerRefCount(), 1);

    child->parent.Reset(second.Get());
    EXPECT_EQ(first->detachCalls, 0);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(first->GetOwnerRefCount(), 0);
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(second->GetOwnerRefCount(), 1);
    EXPECT_EQ(child->parent.Get(), second.Get());
}

TEST(TaggableObject, HoldsItsTagUntilReplacedOrGone)
{
    int deaths = 0;
    RCPtr<Parent> first(new Parent);
    RCPtr<Parent> second(new Parent);
    second->deaths = &deaths;
    {
        RCPtr<LTaggableObject> object(new LTaggableObject);
        EXPECT_TRUE(object->GetTag().IsNull());
        object->SetTag(first);
        object->SetTag(second);
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(object->GetTag().Get(), second.Get());
        second.Reset();
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

}
}
