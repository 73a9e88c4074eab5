#pragma once
// LLayoutDescriptor: how a skin places one control: position and size rules per axis relative
// to its parent, client area or a sibling, size limits, text overflow and ordering.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// Position along one axis: anchor of the control, reference (0 parent, 1 client, 2 the sibling
// named by `reference`), then a fraction of the reference plus pixels.
struct LPlacementRule {
    float anchor = 0;
    int toControl = 1;
    WString reference;
    float rel = 0;
    double abs = 0;
};

// Size along one axis: 0 parent, 1 client, 2 the control itself, 3 the named sibling.
struct LSizeRule {
    int toControl = 2;
    WString reference;
    float rel = 0;
    double abs = 16.0;
};

// A size limit: the control itself, or the named sibling (or "Children").
struct LSizeLimit {
    bool toNamedControl = false;
    WString reference;
    float rel = 0;
    double abs = 0;
};

class LLayoutDescriptor : public virtual LRefCountedObject {
public:
    enum PositionKind { kPositionParent = 0, kPositionClient = 1, kPositionSibling = 2 };
    enum SizeKind { kSizeParent = 0, kSizeClient = 1, kSizeSelf = 2, kSizeSibling = 3 };
    enum OverflowType { kOverflowClip = 0, kOverflowExpand = 1, kOverflowWrap = 2 };

    static RCPtr<LLayoutDescriptor> Create();
    // A new descriptor with every field copied.
    RCPtr<LLayoutDescriptor> Copy() const;
    ConstRCPtr<LRefCountedObject> CreateCopy() const override;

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
    LSizeLimit xMinSize;
    LSizeLimit yMinSize;
    LSizeLimit xMaxSize;
    LSizeLimit yMaxSize;
    WString textDecoration;
    int textOverflowXType = kOverflowClip;
    int textOverflowYType = kOverflowClip;
    int layoutOrder = 0;
};

}
