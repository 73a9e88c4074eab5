/*
 * Defines how the event parameter records are created, and gives the frequent kinds class-level
 * operator new and delete that take their blocks from a pool for each type. Each pool is a
 * ReuseAllocator chosen by record type and block count N and reached through Pool, which creates
 * it once and never frees it. In debug builds, every allocation and release checks that it runs on
 * the thread that first used that pool. Each Create wraps the new object in an RCPtr, and the two
 * stats functions report the figures of two pools for tests.
 */
#include "QNFramework/ControlBase/EventParams.h"

#include <cassert>
#include <thread>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/System/MenuDescriptor.h"
#include "QNFramework/Utilities/Storage/ReuseAllocator.h"

namespace QN {

namespace {

// The pools have no lock: every parameter is made and released on the UI thread. The first
// thread to use a pool is taken to be it.
template <class T, int N>
class EventPool {
public:
    void* Allocate(std::size_t size)
    {
        CheckThread();
        return mAllocator.Allocate(size);
    }
    void Free(void* block)
    {
        CheckThread();
        mAllocator.Free(block);
    }
    EventParamPoolStats Stats() const { return {mAllocator.GetBlockCount(), mAllocator.GetFreeCount()}; }

private:
    void CheckThread()
    {
#ifndef NDEBUG
        if (mThread == std::thread::id())
            mThread = std::this_thread::get_id();
        // In release builds CheckThread is empty and mThread does not exist, so a call from
        // another thread goes unchecked.
        assert(mThread == std::this_thread::get_id() && "event parameters belong to the UI thread");
#endif
    }

    ReuseAllocator<T, N> mAllocator{false};
#ifndef NDEBUG
    std::thread::id mThread;
#endif
};

// Never destroyed: a parameter may outlive the statics (a control keeps its last press).
template <class T, int N>
EventPool<T, N>& Pool()
{
    // Created by the first call rather than at static initialisation, so the pool already exists
    // when a static object makes a parameter during its own initialisation.
    static auto* pool = new EventPool<T, N>();
    return *pool;
}

}

// Each expansion routes `new Type(...)` through that type's pool of N. Because operator new is
// noexcept, a null from the allocator makes the new-expression yield null without running the
// constructor.
#define QN_POOLED_PARAM(Type, N)                                                                                       \
    void* Type::operator new(std::size_t size) noexcept { return Pool<Type, N>().Allocate(size); }                    \
    void Type::operator delete(void* block) { Pool<Type, N>().Free(block); }

// Pools are chosen by type, so LMouseButtonParam and LMouseWheelParam draw from their own pools
// and not from their base's pool of 32.
QN_POOLED_PARAM(LPointWithModifiersParam, 32)
QN_POOLED_PARAM(LMouseButtonParam, 32)
QN_POOLED_PARAM(LMouseWheelParam, 4)
QN_POOLED_PARAM(LConditionsParam, 4)
QN_POOLED_PARAM(LValueParam, 4)
QN_POOLED_PARAM(LMenuActivationParam, 4)

#undef QN_POOLED_PARAM

RCPtr<LPointWithModifiersParam> LPointWithModifiersParam::Create(const PointT<int>& position, int modifiers,
                                                                 int pointerIndex)
{
    return RCPtr<LPointWithModifiersParam>(new LPointWithModifiersParam(position, modifiers, pointerIndex));
}

RCPtr<LMouseButtonParam> LMouseButtonParam::Create(int button, const PointT<int>& position, int modifiers,
                                                   bool doubleClick, int buttonState, int pointerIndex)
{
    return RCPtr<LMouseButtonParam>(
        new LMouseButtonParam(button, position, modifiers, doubleClick, buttonState, pointerIndex));
}

RCPtr<LMouseWheelParam> LMouseWheelParam::Create(const PointT<int>& position, int modifiers, WheelDirection direction)
{
    return RCPtr<LMouseWheelParam>(new LMouseWheelParam(position, modifiers, direction));
}

// LSiblingKeyParam and LKeyParam get no pooled operators here, so their objects come from the
// ordinary heap.
LSiblingKeyParam::LSiblingKeyParam(const KeyCode& code, const RCPtr<LControl>& from)
    : keyCode(code), sender(from)
{
}

LSiblingKeyParam::~LSiblingKeyParam() = default;

RCPtr<LConditionsParam> LConditionsParam::Create(int previousConditions, int currentConditions,
                                                 const PointT<double>& point)
{
    return RCPtr<LConditionsParam>(new LConditionsParam(previousConditions, currentConditions, point));
}

RCPtr<LValueParam> LValueParam::Create(double normalizedValue, double mappedValue)
{
    return RCPtr<LValueParam>(new LValueParam(normalizedValue, mappedValue));
}

LMenuActivationParam::LMenuActivationParam(const RCPtr<LMenuItemDescriptor>& activated, int answer)
    : item(activated), value(answer)
{
}

LMenuActivationParam::~LMenuActivationParam() = default;

RCPtr<LMenuActivationParam> LMenuActivationParam::Create(const RCPtr<LMenuItemDescriptor>& item, int value)
{
    return RCPtr<LMenuActivationParam>(new LMenuActivationParam(item, value));
}

LKeyParam::LKeyParam(const KeyCode& code, int answer) : keyCode(code), value(answer) {}

LKeyParam::~LKeyParam() = default;

RCPtr<LKeyParam> LKeyParam::Create(const KeyCode& keyCode, int value)
{
    return RCPtr<LKeyParam>(new LKeyParam(keyCode, value));
}

// This uses the same type and N that the macro gave LPointWithModifiersParam. A different N would
// name a separate, empty pool.
EventParamPoolStats GetPointWithModifiersPoolStats()
{
    return Pool<LPointWithModifiersParam, 32>().Stats();
}

EventParamPoolStats GetMenuActivationPoolStats()
{
    return Pool<LMenuActivationParam, 4>().Stats();
}

}
