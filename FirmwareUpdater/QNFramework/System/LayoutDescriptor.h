#pragma once
// LLayoutDescriptor: how a skin places one control: position and size rules per axis relative
// to its parent, client area or a sibling, size limits, text overflow and ordering.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// What a rule measures against; Sibling and Named take the control named by the rule's
// `reference` (a limit may also name "Children").
enum class PositionKind : int { Parent = 0, Client = 1, Sibling = 2 };
enum class SizeKind : int { Parent = 0, Client = 1, Self = 2, Sibling = 3 };
enum class SizeLimitKind : int { Self = 0, Named = 1 };

// What a text too large for its control does: it is clipped, the control grows, or (across
// only) it wraps.
enum class TextOverflow : int { Clip = 0, Expand = 1, Wrap = 2 };

// Position along one axis: anchor of the control, the reference, then a fraction of the
// reference plus pixels. The descriptor keeps the docked flag per axis; a rule copied in or out
// carries it.
struct LPlacementRule {
    float anchor = 0;
    PositionKind toControl = PositionKind::Client;
    WString reference;
    float rel = 0;
    double abs = 0;
    bool isDocked = false;

    bool operator==(const LPlacementRule&) const = default;
};

// Size along one axis.
struct LSizeRule {
    SizeKind toControl = SizeKind::Self;
    WString reference;
    float rel = 0;
    double abs = 16.0;

    bool operator==(const LSizeRule&) const = default;
};

// A size limit.
struct LSizeLimitRule {
    SizeLimitKind toControl = SizeLimitKind::Self;
    WString reference;
    float rel = 0;
    double abs = 0;

    bool operator==(const LSizeLimitRule&) const = default;
};

class LLayoutDescriptor : public virtual LRefCountedObject {
public:
    static RCPtr<LLayoutDescriptor> Create();
    // A new descriptor with every field copied.
    RCPtr<LLayoutDescriptor> Copy() const;
    ConstRCPtr<LRefCountedObject> CreateCopy() const override;

    // One axis (0 X, 1 Y) at a time; E_INVALIDARG for another axis.
    QNRESULT GetAxisPlacement(int axis, LPlacementRule& position, LSizeRule& size) const;
    QNRESULT SetAxisPlacement(int axis, const LPlacementRule& position, const LSizeRule& size);
    QNRESULT GetSizeLimits(int axis, LSizeLimitRule& minimum, LSizeLimitRule& maximum) const;
    QNRESULT SetSizeLimits(int axis, const LSizeLimitRule& minimum, const LSizeLimitRule& maximum);
    // A sibling was renamed: position and size rules that name it follow (the size limits keep
    // their names). S_FALSE when no rule named it.
    QNRESULT RenameReference(const WString& oldName, const WString& newName);

    bool clipToParent = true;
    int zOrder = 0;
    int tabStop = 0;
    bool isVisible = true;
    bool enabled = true;
    bool xIsDocked = false;
    bool yIsDocked = false;
    LPlacementRule xPosition;
    LPlacementRule yPosition;
    LSizeRule xSize;
    LSizeRule ySize{SizeKind::Self, WString(), 0, 40.0};
    LSizeLimitRule xMinSize;
    LSizeLimitRule yMinSize;
    LSizeLimitRule xMaxSize;
    LSizeLimitRule yMaxSize;
    WString textDecoration;
    TextOverflow textOverflowXType = TextOverflow::Clip;
    TextOverflow textOverflowYType = TextOverflow::Clip;
    int layoutOrder = 0;
};

}
