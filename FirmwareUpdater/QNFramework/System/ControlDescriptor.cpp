/*
 * Builds and copies control descriptions and keeps their children in layout order. Create is the
 * only way to make one, because the constructor is private. Clone shares everything apart from the
 * name, and the setters simply store the value and report S_OK.
 */
#include "QNFramework/System/ControlDescriptor.h"

#include <algorithm>

namespace QN {

RCPtr<LControlDescriptor> LControlDescriptor::Create(const WString& className, const WString& name,
                                                     LControlDescriptor* parent)
{
    return RCPtr<LControlDescriptor>(new LControlDescriptor(className, name, parent));
}

RCPtr<LControlDescriptor> LControlDescriptor::Clone(const WString& newName) const
{
    // The clone gets the same parent pointer but is not added to that parent's children; an empty
    // newName keeps this description's name.
    RCPtr<LControlDescriptor> copy = Create(mClassName, newName.IsEmpty() ? mName : newName, mParent);
    // The children array is copied, but the child descriptions themselves are shared with the
    // original.
    copy->mChildren.CopyFrom(mChildren);
    copy->mSkin = mSkin;
    copy->mLayout = mLayout;
    copy->mCreateParams = mCreateParams;
    copy->mCreateFunction = mCreateFunction;
    return copy;
}

QNRESULT LControlDescriptor::SetSkin(const RCPtr<LSkinDescriptor>& skin)
{
    mSkin = skin;
    return S_OK;
}

QNRESULT LControlDescriptor::SetLayout(const RCPtr<LLayoutDescriptor>& layout)
{
    mLayout = layout;
    return S_OK;
}

QNRESULT LControlDescriptor::SetCreateParams(const RCPtr<LStringTable>& params)
{
    mCreateParams = params;
    return S_OK;
}

// Stable, so children of equal order keep the document's order however many there are.
void LControlDescriptor::SortChildren()
{
    // No children or a single child cannot be out of order, so nothing is done.
    const int count = mChildren.GetCount();
    if (count < 2)
        return;
    // A null child, or a child without a layout, sorts as order 0. For example, orders [2, 0,
    // none, 1] become [0, none, 1, 2], the two zeros keeping their order.
    auto order = [](const RCPtr<LControlDescriptor>& child) {
        return child && child->mLayout ? child->mLayout->layoutOrder : 0;
    };
    RCPtr<LControlDescriptor>* first = mChildren.GetData();
    std::stable_sort(first, first + count, [&](const auto& a, const auto& b) { return order(a) < order(b); });
}

}
