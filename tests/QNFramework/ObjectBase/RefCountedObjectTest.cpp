/*
 * Tests LRefCountedObject through RCPtr: holder counts, deletion exactly once, owner references
 * and the DetachFromOwners hook that runs once only owners hold the object, races on releases and
 * owner marks, unshareable objects copied through CreateCopy, Unshare, DynamicCast and the default
 * Undo and ToString. Tracked counts destructions into a caller's int. Owned and
 * TakenUpDuringDetach are each held by an owner RCPtr marked with AddOwnerReferences and let go of
 * it inside the hook.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QNFramework/ObjectBase/Holder.h"
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {
namespace {

struct Tracked : public virtual LRefCountedObject {
    explicit Tracked(int* counter) : deaths(counter) {}
    // The counter must outlive the object; each destruction adds one.
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

// An object with an owner that points back to it: the owner keeps an owner reference
// and drops it when asked through DetachFromOwners.
struct Owned : public Tracked {
    using Tracked::Tracked;
    // Removes the owner mark before resetting the owner's RCPtr, then lets the base class finish.
    // With owner null the hook only counts the call.
    QNRESULT DetachFromOwners() override
    {
        ++detachCalls;
        if (owner) {
            AddOwnerReferences(-1);
            owner->Reset();
        }
        return LRefCountedObject::DetachFromOwners();
    }
    // Points at the RCPtr that holds this object as owner; Reset through it may drop the last
    // reference.
    RCPtr<Owned>* owner = nullptr;
    int detachCalls = 0;
};

struct Copyable : public virtual LRefCountedObject {
    explicit Copyable(int v) : value(v) {}
    // Makes a new object with the same value; this is what an unshareable object hands out when
    // taken by a second holder, and what Unshare uses.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override { return ConstRCPtr<LRefCountedObject>(new Copyable(value)); }
    int value;
};

struct Other : public virtual LRefCountedObject {};

struct WrongCopy : public virtual LRefCountedObject {
    // Returns a different class, so Unshare into RCPtr<WrongCopy> cannot accept the copy.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override { return ConstRCPtr<LRefCountedObject>(new Other); }
};

TEST(RefCountedObject, CountsHoldersAndDeletesOnce)
{
    int deaths = 0;
    {
        RCPtr<Tracked> a(new Tracked(&deaths));
        EXPECT_EQ(a->GetRefCount(), 1);
        {
            RCPtr<Tracked> b = a;
            EXPECT_EQ(a->GetRefCount(), 2);
            // Assigning the same object, or a holder to itself, leaves the count at 2 rather than
            // releasing first.
            b = a;  // same object: no change
            EXPECT_EQ(a->GetRefCount(), 2);
            a = a;
            EXPECT_EQ(a->GetRefCount(), 2);
        }
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(RefCountedObject, AssignmentKeepsObjectAliveWhenOldHolderHadTheOnlyOtherReference)
{
    int deaths = 0;
    RCPtr<Tracked> a(new Tracked(&deaths));
    Tracked* raw = a.Get();
    // Taking the raw pointer of the object it already holds must not release it, or the only
    // reference would go.
    a = raw;  // same object
    RCPtr<Tracked> b(new Tracked(&deaths));
    // b releases its own object (deaths becomes 1) and a's object goes to 2 holders.
    b = a;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(a->GetRefCount(), 2);
}

TEST(RefCountedObject, DetachHookRunsOnceAndDeletesDuringTheSameRelease)
{
    int deaths = 0;
    RCPtr<Owned> owner;
    {
        RCPtr<Owned> outside(new Owned(&deaths));
        // Two holders, one of them marked as owner. When `outside` ends only the owner remains, so
        // the hook runs, resets `owner`, and that drops the last reference within the same
        // release.
        owner = outside;
        owner->AddOwnerReferences(+1);
        outside->owner = &owner;
        EXPECT_EQ(outside->GetRefCount(), 2);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(owner.IsNull());
}

TEST(RefCountedObject, NoOwnerReferencesMeansNoDetachCall)
{
    int deaths = 0;
    Owned* raw = new Owned(&deaths);
    RCPtr<Owned> a(raw);
    RCPtr<Owned> b(a);
    // With no owner marks, dropping from 2 to 1 holders never calls the hook; the last Reset
    // simply deletes.
    b.Reset();
    EXPECT_EQ(raw->detachCalls, 0);
    a.Reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefCountedObject, RacingReleasesNeverMissTheDetachHook)
{
    // Two outside holders on two threads and one owner reference: whichever release comes
    // last must run the hook, or the object would leak (LeakSanitizer would report it).
    for (int round = 0; round < 200; ++round) {
        int deaths = 0;
        RCPtr<Owned> owner;
        RCPtr<Owned> first(new Owned(&deaths));
        owner = first;
        owner->AddOwnerReferences(+1);
        first->owner = &owner;
        RCPtr<Owned> second = first;
        std::atomic<bool> go{false};
        // Both threads spin on `go` so their Resets overlap as closely as possible.
        std::thread t1([&] { while (!go) {} first.Reset(); });
        std::thread t2([&] { while (!go) {} second.Reset(); });
        go = true;
        t1.join();
        t2.join();
        ASSERT_EQ(deaths, 1) << "round " << round;
    }
}

// Like Owned, but the first time the hook runs another holder has taken the object up, so the
// hook leaves the owner be and asks for a second look. With `keep`, that holder still holds it
// when the hook returns; without, it lets go before then, inside the hook.
struct TakenUpDuringDetach : public Tracked {
    using Tracked::Tracked;
    QNRESULT DetachFromOwners() override
    {
        // First call: takes a new holder on this, asks for the hook to run again, and returns
        // E_FAIL without touching the owner. Later calls do the real detach.
        if (++detachCalls == 1) {
            RCPtr<TakenUpDuringDetach> other(this);
            RetryDetachFromOwners();
            if (keep)
                *keep = other;
            return E_FAIL;
        }
        AddOwnerReferences(-1);
        owner.Reset();
        return LRefCountedObject::DetachFromOwners();
    }
    RCPtr<TakenUpDuringDetach> owner;
    RCPtr<TakenUpDuringDetach>* keep = nullptr;
    int detachCalls = 0;
};

TEST(RefCountedObject, HookThatFoundTheObjectTakenUpRunsAgainForTheLastHolder)
{
    // false: `other` in the hook ends inside it, so that release runs the hook a second time.
    // true: the holder is moved into `other`, and the hook runs again only at other.Reset.
    for (const bool stillHeld : {false, true}) {
        SCOPED_TRACE(stillHeld ? "new holder keeps it" : "new holder lets go inside the hook");
        int deaths = 0;
        RCPtr<TakenUpDuringDetach> other;
        RCPtr<TakenUpDuringDetach> outside(new TakenUpDuringDetach(&deaths));
        TakenUpDuringDetach* raw = outside.Get();
        raw->owner = outside;
        raw->AddOwnerReferences(+1);
        if (stillHeld)
            raw->keep = &other;
        outside.Reset();
        if (stillHeld) {
            // The other holder is now the last outside one: its release runs the hook.
            ASSERT_EQ(deaths, 0);
            EXPECT_EQ(raw->detachCalls, 1);
            // Count 2 is the owner plus `other`; the first hook call kept both.
            EXPECT_EQ(raw->GetRefCount(), 2);
            other.Reset();
        }
        EXPECT_EQ(deaths, 1);
    }
}

TEST(RefCountedObject, OwnerReferencesFromSeveralThreadsAreNotLost)
{
    // A distributor's clients subscribe and leave on different threads, each marking an owner
    // reference on the same object: no mark may be lost, or the detach hook runs at the wrong time.
    Other object;
    constexpr int kMarks = 100000;
    std::atomic<bool> go{false};
    auto mark = [&](int delta) {
        while (!go) {}
        for (int i = 0; i < kMarks; ++i)
            object.AddOwnerReferences(delta);
    };
    std::thread adding(mark, +1);
    std::thread alsoAdding(mark, +1);
    std::thread removing(mark, -1);
    go = true;
    adding.join();
    alsoAdding.join();
    removing.join();
    // Two threads add kMarks each and one removes kMarks, so a lost update would give a total
    // other than kMarks.
    EXPECT_EQ(object.GetOwnerRefCount(), kMarks);
}

TEST(RefCountedObject, UnshareableObjects)
{
    RCPtr<Copyable> a(new Copyable(7));
    RCPtr<Copyable> b = a;
    // SetUnshareable throws while two holders share the object and leaves it shareable; with one
    // holder it succeeds.
    EXPECT_THROW(a->SetUnshareable(true), std::runtime_error);
    try {
        a->SetUnshareable(true);
    } catch (const ExceptionBase& e) {
        EXPECT_STREQ(e.What(), "Runtime Error : QN::LRefCountedObject::SetUnshareable : ObjectBase\\RefCountedObject : Line 29");
    }
    EXPECT_TRUE(a->IsShareable());
    b.Reset();
    a->SetUnshareable(true);
    // Copying an unshareable pointer gives the new holder its own CreateCopy object, and each ends
    // with count 1.
    RCPtr<Copyable> c = a;
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_EQ(c->value, 7);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 1);

    int deaths = 0;
    RCPtr<Tracked> t(new Tracked(&deaths));
    t->SetUnshareable(true);
    try {
        // Tracked has no CreateCopy, so taking a second holder throws a logic_error and the count
        // stays at 1.
        RCPtr<Tracked> second = t;
        FAIL() << "expected the CreateCopy logic error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Logic Error : CreateCopy() not implemented for RefCountedObject : QN::LRefCountedObject::CreateCopy : objectbase\\RefCountedObject : Line 228");
    }
    EXPECT_EQ(t->GetRefCount(), 1);

    // Assigned over a pointer that held another object, the failed take still lets go of it.
    int oldDeaths = 0;
    RCPtr<Tracked> held(new Tracked(&oldDeaths));
    // The failed take still releases the object `held` had (oldDeaths becomes 1) and leaves `held`
    // null.
    EXPECT_THROW(held = t, std::logic_error);
    EXPECT_TRUE(held.IsNull());
    EXPECT_EQ(oldDeaths, 1);
    EXPECT_EQ(t->GetRefCount(), 1);
}

TEST(RefCountedObject, Unshare)
{
    RCPtr<Copyable> a(new Copyable(3));
    // Sole holder: Unshare keeps the same object. With two holders, b gets a copy and a's object
    // drops to 1.
    a.Unshare();
    Copyable* before = a.Get();
    EXPECT_EQ(a.Get(), before);
    RCPtr<Copyable> b = a;
    b.Unshare();
    EXPECT_NE(b.Get(), before);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->value, 3);

    RCPtr<LRefCountedObject> plain(new LRefCountedObject);
    RCPtr<LRefCountedObject> plain2 = plain;
    // The base class has no CreateCopy, so Unsharing a shared plain object throws.
    EXPECT_THROW(plain2.Unshare(), std::logic_error);
}

TEST(RefCountedObject, UnshareToTheWrongClassThrowsAndLeavesNull)
{
    RCPtr<WrongCopy> a(new WrongCopy);
    RCPtr<WrongCopy> b = a;
    try {
        b.Unshare();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Logic Error : class QN::(anonymous namespace)::WrongCopy : QN::ConstRCPtr<class QN::(anonymous namespace)::WrongCopy>::Unshare : objectbase\\RefCountedObject : Line 369");
    }
    // After the wrong-class copy b is null and its reference on a's object is released.
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST(RefCountedObject, DynamicCast)
{
    RCPtr<LRefCountedObject> base(new Other);
    // A failed cast gives null without adding a holder; a successful one adds one, so the count
    // becomes 2.
    RCPtr<Copyable> wrong = RCPtr<Copyable>::DynamicCast(base);
    EXPECT_TRUE(wrong.IsNull());
    EXPECT_EQ(base->GetRefCount(), 1);
    RCPtr<Other> right = RCPtr<Other>::DynamicCast(base);
    EXPECT_EQ(right.Get(), dynamic_cast<Other*>(base.Get()));
    EXPECT_EQ(base->GetRefCount(), 2);
}

TEST(RefCountedObject, UndoThrowsAndToStringNamesTheClass)
{
    RCPtr<LRefCountedObject> o(new LRefCountedObject);
    try {
        o->Undo();
        FAIL();
    } catch (const ExceptionBase& e) {
        // The base Undo throws a logic_error; ToString gives the class name.
        EXPECT_STREQ(e.What(), "Logic Error : Undo() not implemented for RefCountedObject : QN::LRefCountedObject::Undo : objectbase\\RefCountedObject : Line 155");
    }
    EXPECT_EQ(std::wstring(o->ToString().GetBuffer()), L"class QN::LRefCountedObject");
}

TEST(RefCountedObject, HolderKeepsAValue)
{
    // Create with no argument holds a value-initialised int, so 0.
    auto zero = LHolder<int>::Create();
    EXPECT_EQ(zero->Value(), 0);
    auto seven = LHolder<int>::Create(7);
    EXPECT_EQ(seven->Value(), 7);
    EXPECT_EQ(seven->GetRefCount(), 1);
}

}
}
