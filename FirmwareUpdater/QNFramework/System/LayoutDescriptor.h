#pragma once
// LLayoutDescriptor: how a skin places one control: position and size rules per axis relative
// to its parent, client area or a sibling, size limits, text overflow and ordering.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// Position along one axis: anchor of the control, reference (0 parent, 1 client, 2 the sibling
// named by `reference`), then a fraction of the reference plus pixels. The descriptor keeps the
// docked flag per axis; a rule copied in or out carries it.
struct LPlacementRule {
    float anchor = 0;
    int toControl = 1;
    WString reference;
    float rel = 0;
    double abs = 0;
    bool isDocked = false;

    bool operator==(const LPlacementRule&) const = default;
};

// Size along one axis: 0 parent, 1 client, 2 the control itself, 3 the named sibling.
struct LSizeRule {
    int toControl = 2;
    WString reference;
    float rel = 0;
    double abs = 16.0;

    bool operator==(const LSizeRule&) const = default;
};

// A size limit: 0 the control itself, 1 the named sibling (or "Children").
struct LSizeLimitRule {
    int toControl = 0;
    WString reference;
    float rel = 0;
    double abs = 0;

    bool operator==(const LSizeLimitRule&) const = default;
};

class LLayoutDescriptor : public virtual LRefCountedObject {
public:
    enum PositionKind { kPositionParent = 0, kPositionClient = 1, kPositionSibling = 2 };
    enum SizeKind { kSizeParent = 0, kSizeClient = 1, kSizeSelf = 2, kSizeSibling = 3 };
    enum LimitKind { kLimitSelf = 0, kLimitNamed = 1 };
    enum OverflowType { kOverflowClip = 0, kOverflowExpand = 1, kOverflowWrap = 2 };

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
    LSizeRule ySize{kSizeSelf, WString(), 0, 40.0};
    LSizeLimitRule xMinSize;
    LSizeLimitRule yMinSize;
    LSizeLimitRule xMaxSize;
    LSizeLimitRule yMaxSize;
    WString textDecoration;
    int textOverflowXType = kOverflowClip;
    int textOverflowYType = kOverflowClip;
    int layoutOrder = 0;
};

}
