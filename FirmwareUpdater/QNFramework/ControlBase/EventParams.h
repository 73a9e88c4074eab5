#pragma once
// Event parameters: the small counted records that carry pointer, button, wheel, key, condition,
// value and menu events to controls and on as notification data. The frequent kinds come from
// pools of reused blocks; all of them are made and released on the UI thread only.
#include <cstddef>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/System/KeyCode.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace QN {

class LControl;
class LMenuItemDescriptor;

// Modifier bits of pointer events (key codes carry the left/right bits too).
inline constexpr int kModifierCtrl = 1;
inline constexpr int kModifierShift = 8;
inline constexpr int kModifierAlt = 64;

// Mouse buttons, alone and as the set held.
inline constexpr int kMouseButtonLeft = 1;
inline constexpr int kMouseButtonMiddle = 2;
inline constexpr int kMouseButtonRight = 4;
// The three buttons a pointer event may name.
inline constexpr bool IsMouseButton(int button)
{
    return button == kMouseButtonLeft || button == kMouseButtonMiddle || button == kMouseButtonRight;
}

// Which way one wheel step turned; the first two are the vertical wheel, the others the
// horizontal one.
enum class WheelDirection : int {
    TowardsUser = 0,
    AwayFromUser = 1,
    Left = 2,
    Right = 3,
};

class LPointParam : public virtual LRefCountedObject {
public:
    int x = 0;
    int y = 0;

protected:
    LPointParam(const PointT<int>& position) : x(position.x), y(position.y) {}
};

class LPointWithModifiersParam : public LPointParam {
public:
    // Null when no memory was had: the caller drops the event.
    static RCPtr<LPointWithModifiersParam> Create(const PointT<int>& position, int modifiers, int pointerIndex);
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    int modifiers = 0;
    // 0 to 9; the native window always sends 0.
    int pointerIndex = 0;

protected:
    LPointWithModifiersParam(const PointT<int>& position, int keys, int pointer)
        : LPointParam(position), modifiers(keys), pointerIndex(pointer)
    {
    }
};

class LMouseButtonParam : public LPointWithModifiersParam {
public:
    static RCPtr<LMouseButtonParam> Create(int button, const PointT<int>& position, int modifiers, bool doubleClick,
                                           int buttonState, int pointerIndex);
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    int button = 0;
    // On a press: the second press of a double click; on a release: the press was one.
    bool doubleClick = false;
    int buttonState = 0;

protected:
    LMouseButtonParam(int which, const PointT<int>& position, int keys, bool twice, int buttons, int pointer)
        : LPointWithModifiersParam(position, keys, pointer), button(which), doubleClick(twice), buttonState(buttons)
    {
    }
};

class LMouseWheelParam : public LPointWithModifiersParam {
public:
    // One or more whole wheel steps; always pointer 0.
    static RCPtr<LMouseWheelParam> Create(const PointT<int>& position, int modifiers, WheelDirection direction);
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    WheelDirection direction = WheelDirection::TowardsUser;

protected:
    LMouseWheelParam(const PointT<int>& position, int keys, WheelDirection way)
        : LPointWithModifiersParam(position, keys, 0), direction(way)
    {
    }
};

// What a key hook (LControl::OnKeyHook) answers, and what a sibling that takes an offered key
// sets as the offer's result: kKeyTaken ends the key there, kKeyPassedOn hands it on.
inline constexpr QNRESULT kKeyTaken = S_OK;
inline constexpr QNRESULT kKeyPassedOn = S_FALSE;

// A key offered to the hot keys of a control's siblings; a receiver that takes it sets result
// kKeyTaken, one that dispatched it further and saw nobody take it kKeyPassedOn.
class LSiblingKeyParam : public virtual LRefCountedObject {
public:
    LSiblingKeyParam(const KeyCode& keyCode, const RCPtr<LControl>& sender);
    ~LSiblingKeyParam() override;

    KeyCode keyCode;
    RCPtr<LControl> sender;
    int result = -1;
};

// Each control keeps one for its life and fills it in before every condition notification.
class LConditionsParam : public virtual LRefCountedObject {
public:
    static RCPtr<LConditionsParam> Create(int previousConditions, int currentConditions, const PointT<double>& point);
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    int previousConditions = 0;
    int currentConditions = 0;
    // The last press on the control, in its parent's client coordinates.
    PointT<double> pressPoint;

    // What this change did to `conditions` (one CONDITION_ bit, or several read as "any of
    // them"): none held before and one holds now, the reverse, any of them flipped, any holds now.
    bool Gained(int conditions) const
    {
        return !(previousConditions & conditions) && (currentConditions & conditions);
    }
    bool Lost(int conditions) const { return (previousConditions & conditions) && !(currentConditions & conditions); }
    bool Changed(int conditions) const { return ((previousConditions ^ currentConditions) & conditions) != 0; }
    bool Holds(int conditions) const { return (currentConditions & conditions) != 0; }

protected:
    LConditionsParam(int previous, int current, const PointT<double>& point)
        : previousConditions(previous), currentConditions(current), pressPoint(point)
    {
    }
};

class LValueParam : public virtual LRefCountedObject {
public:
    static RCPtr<LValueParam> Create(double normalizedValue, double mappedValue);
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    double normalizedValue = 0;
    double mappedValue = 0;

protected:
    LValueParam(double normalized, double mapped) : normalizedValue(normalized), mappedValue(mapped) {}
};

// The item a popup menu activated and its index in its menu.
class LMenuActivationParam : public virtual LRefCountedObject {
public:
    static RCPtr<LMenuActivationParam> Create(const RCPtr<LMenuItemDescriptor>& item, int value);
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
    ~LMenuActivationParam() override;

    RCPtr<LMenuItemDescriptor> item;
    int value = 0;

protected:
    LMenuActivationParam(const RCPtr<LMenuItemDescriptor>& item, int value);
};

// A key event on its way through the tree: the key, a value of its maker's, and the controls it
// passed, each appending itself before handing the key to its parent.
class LKeyParam : public virtual LRefCountedObject {
public:
    static RCPtr<LKeyParam> Create(const KeyCode& keyCode, int value);
    ~LKeyParam() override;

    KeyCode keyCode;
    int value = 0;
    RCPtrArray<LControl, 1, 0> controls;

private:
    LKeyParam(const KeyCode& keyCode, int value);
};

// Pool figures, for tests: blocks made so far and blocks free for reuse.
struct EventParamPoolStats {
    int blocks = 0;
    int free = 0;
};
EventParamPoolStats GetPointWithModifiersPoolStats();
EventParamPoolStats GetMenuActivationPoolStats();

}
