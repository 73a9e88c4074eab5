/*
 * Creates and copies layout descriptors and reads or writes their per-axis fields, with axis 0
 * choosing the x fields and 1 the y fields. The docked flag lives in xIsDocked and yIsDocked
 * rather than in the stored placement rules: reads put it into the returned rule and writes take
 * it out.
 */
#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {

RCPtr<LLayoutDescriptor> LLayoutDescriptor::Create()
{
    return RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
}

RCPtr<LLayoutDescriptor> LLayoutDescriptor::Copy() const
{
    // The implicit copy constructor copies every field, reference strings included.
    return RCPtr<LLayoutDescriptor>(new LLayoutDescriptor(*this));
}

ConstRCPtr<LRefCountedObject> LLayoutDescriptor::CreateCopy() const
{
    return Copy();
}

QNRESULT LLayoutDescriptor::GetAxisPlacement(int axis, LPlacementRule& position, LSizeRule& size) const
{
    if (axis != 0 && axis != 1)
        return E_INVALIDARG;
    position = axis == 0 ? xPosition : yPosition;
    // The stored rule's own isDocked is overwritten, so the returned rule always reports the axis
    // flag.
    position.isDocked = axis == 0 ? xIsDocked : yIsDocked;
    size = axis == 0 ? xSize : ySize;
    return S_OK;
}

QNRESULT LLayoutDescriptor::SetAxisPlacement(int axis, const LPlacementRule& position, const LSizeRule& size)
{
    if (axis != 0 && axis != 1)
        return E_INVALIDARG;
    LPlacementRule& rule = axis == 0 ? xPosition : yPosition;
    rule = position;
    rule.isDocked = false;  // the descriptor's flag is the axis's own
    (axis == 0 ? xIsDocked : yIsDocked) = position.isDocked;
    (axis == 0 ? xSize : ySize) = size;
    return S_OK;
}

QNRESULT LLayoutDescriptor::GetSizeLimits(int axis, LSizeLimitRule& minimum, LSizeLimitRule& maximum) const
{
    if (axis != 0 && axis != 1)
        return E_INVALIDARG;
    minimum = axis == 0 ? xMinSize : yMinSize;
    maximum = axis == 0 ? xMaxSize : yMaxSize;
    return S_OK;
}

QNRESULT LLayoutDescriptor::SetSizeLimits(int axis, const LSizeLimitRule& minimum, const LSizeLimitRule& maximum)
{
    if (axis != 0 && axis != 1)
        return E_INVALIDARG;
    (axis == 0 ? xMinSize : yMinSize) = minimum;
    (axis == 0 ? xMaxSize : yMaxSize) = maximum;
    return S_OK;
}

QNRESULT LLayoutDescriptor::RenameReference(const WString& oldName, const WString& newName)
{
    bool renamed = false;
    auto rename = [&](WString& reference) {
        if (reference == oldName) {
            reference = newName;
            renamed = true;
        }
    };
    rename(xPosition.reference);
    rename(xSize.reference);
    rename(yPosition.reference);
    rename(ySize.reference);
    // Only whole names are compared; when oldName equals newName, a match still counts and gives
    // S_OK.
    return renamed ? S_OK : S_FALSE;
}

}
