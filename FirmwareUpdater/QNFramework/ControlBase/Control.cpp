/*
 * Implements the behaviour every control shares: a child list with cached drawing and tab orders,
 * parenting and deferred closing, text, value mapping, font inheritance, idle subscriptions and
 * hit testing. A child list counts its changes and re-sorts both index orders lazily on the next
 * ordered read. Children given to RemoveChildControl are hidden and queued, then closed on the
 * next idle notification or before another child joins that parent. Each ancestor keeps a count of
 * its non-clipping descendants, so repaint and hit testing can skip subtrees that stay inside
 * their parents.
 */
#include "QNFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/Utilities/Storage/ArrayUtils.h"

namespace QN {

namespace {

constexpr const char* kSource = "ControlBase\\Control";

// A control without layout yet (between construction and its first description) clips, is
// docked on no axis, sits at Z 0 and tab stop 0, and is not visible.
int DockedAxes(const LControl& control)
{
    const auto& layout = control.GetLayout();
    // Yields 0, 1 or 2: how many axes are docked.
    return layout ? int(layout->xIsDocked) + int(layout->yIsDocked) : 0;
}

int ZOrderOf(const LControl& control)
{
    return control.GetLayout() ? control.GetLayout()->zOrder : 0;
}

int TabStopOf(const LControl& control)
{
    return control.GetLayout() ? control.GetLayout()->tabStop : 0;
}

// A static empty pointer, so FindChildControl can return a reference even when no child matches.
const RCPtr<LControl>& NullControl()
{
    static const RCPtr<LControl> none;
    return none;
}

// Equal when they are the same object, or when size, style and face name (compared
// case-insensitively) match; exactly one null is unequal.
bool SameFont(const RCPtr<LFont>& a, const RCPtr<LFont>& b)
{
    if (a.Get() == b.Get())
        return true;
    if (!a || !b)
        return false;
    return a->GetSize() == b->GetSize() && a->GetStyle() == b->GetStyle() &&
           a->GetFaceName().ToLower() == b->GetFaceName().ToLower();
}

}

// ---- child list ----

RCPtr<LControl>& LControl::ChildControlList::GetAt(int index, ChildOrder order)
{
    if (index < 0 || index >= GetCount())
        Throw<std::runtime_error>("", "QN::LControl::ChildControlList::GetAt", kSource, 3327);
    switch (order) {
    case ChildOrder::Insertion:
        return *mChildren.GetAt(index);
    case ChildOrder::Drawing:
        ResortIfStale();
        // mDrawingOrder holds insertion indices, so drawing position `index` maps to the child
        // stored at that insertion index.
        return *mChildren.GetAt(int(*mDrawingOrder.GetAt(index)));
    case ChildOrder::Tab:
        ResortIfStale();
        return *mChildren.GetAt(int(*mTabOrder.GetAt(index)));
    default:
        Throw<std::runtime_error>("", "QN::LControl::ChildControlList::GetAt", kSource, 3347);
    }
}

ConstRCPtr<LControl> LControl::ChildControlList::GetAt(int index, ChildOrder order) const
{
    if (index < 0 || index >= GetCount())
        Throw<std::runtime_error>("", "QN::LControl::ChildControlList::GetAt", kSource, 3355);
    if (order != ChildOrder::Insertion && order != ChildOrder::Drawing && order != ChildOrder::Tab)
        Throw<std::runtime_error>("", "QN::LControl::ChildControlList::GetAt", kSource, 3375);
    // Validates the index and order itself, then reuses the non-const lookup, which may re-sort
    // the cached orders.
    return const_cast<ChildControlList*>(this)->GetAt(index, order);
}

void LControl::ChildControlList::ResortIfStale() const
{
    // Re-sorts only when the list has been added to or removed from since the last sort.
    if (mSortedAt == mChangeCount)
        return;
    const RCPtrArray<LControl, 1, 0>& children = mChildren;
    const int count = children.GetCount();
    // Both comparisons end with the insertion index: the sort is not stable.
    ArrayUtils::SortIndecies(mDrawingOrder, children, 0, count, [&children](unsigned a, unsigned b) {
        const LControl& ca = **children.GetAt(int(a));
        const LControl& cb = **children.GetAt(int(b));
        if (ca.ClipsToParent() != cb.ClipsToParent())
            return ca.ClipsToParent();
        if (DockedAxes(ca) != DockedAxes(cb))
            return DockedAxes(ca) < DockedAxes(cb);
        if (ZOrderOf(ca) != ZOrderOf(cb))
            return ZOrderOf(ca) < ZOrderOf(cb);
        return a < b;
    });
    // Tab order follows the tab stop, with ties in insertion order.
    ArrayUtils::SortIndecies(mTabOrder, children, 0, count, [&children](unsigned a, unsigned b) {
        const int ta = TabStopOf(**children.GetAt(int(a)));
        const int tb = TabStopOf(**children.GetAt(int(b)));
        return ta != tb ? ta < tb : a < b;
    });
    mSortedAt = mChangeCount;
}

QNRESULT LControl::ChildControlList::Add(const RCPtr<LControl>& child)
{
    if (!child)
        return E_INVALIDARG;
    // Sibling names must be unique: a duplicate returns E_FAIL before anything changes.
    for (int i = GetCount() - 1; i >= 0; --i)
        if ((*mChildren.GetAt(i))->mName == child->mName)
            return E_FAIL;
    // The child adds its own non-clipping descendants plus one if it does not clip itself. A
    // non-clipping child holding 2 such descendants adds 3 to the owner and to every ancestor
    // above it.
    const int unclipped = child->mUnclippedDescendants + (child->ClipsToParent() ? 0 : 1);
    for (LControl* control = mOwner; control; control = control->mParent.Get())
        control->mUnclippedDescendants += unclipped;
    child->mParent.Reset(mOwner);
    mChildren.AddItem(child);
    ++mChangeCount;
    return S_OK;
}

int LControl::ChildControlList::Remove(const RCPtr<LControl>& child)
{
    // The argument may be one of this list's slots.
    RCPtr<LControl> removed = child;
    // Searched from the end and matched by identity, not by name.
    int index = GetCount() - 1;
    while (index >= 0 && mChildren.GetAt(index)->Get() != removed.Get())
        --index;
    if (index < 0)
        return -1;
    // Subtracts exactly what Add added, so the counts on all ancestors stay balanced.
    const int unclipped = removed->mUnclippedDescendants + (removed->ClipsToParent() ? 0 : 1);
    for (LControl* control = mOwner; control; control = control->mParent.Get())
        control->mUnclippedDescendants -= unclipped;
    removed->mParent.Reset(nullptr);
    mChildren.RemoveItem(index, nullptr);
    ++mChangeCount;
    // Told after the child is gone, with the insertion index the child had.
    mOwner->OnChildRemoved(removed.Get(), index);
    return index;
}

void LControl::ChildControlList::RemoveAll()
{
    // Removing from the end keeps the remaining indices unchanged on each pass.
    while (GetCount() > 0)
        Remove(*mChildren.GetAt(GetCount() - 1));
}

QNRESULT LControl::ChildControlList::RenameChild(const RCPtr<LControl>& child, const WString& newName)
{
    if (!child)
        return E_INVALIDARG;
    if (child->mName == newName)
        return S_FALSE;
    // One pass both finds the child and checks for a clash; a clash returns E_FAIL before the name
    // changes.
    int index = -1;
    for (int i = GetCount() - 1; i >= 0; --i) {
        LControl* sibling = mChildren.GetAt(i)->Get();
        if (sibling == child.Get())
            index = i;
        else if (sibling->mName == newName)
            return E_FAIL;
    }
    // The child is not in this list.
    if (index < 0)
        return E_INVALIDARG;
    const WString oldName = child->mName;
    child->mName = newName;
    // Later siblings may be placed by the old name; earlier ones cannot name a later sibling.
    for (int i = index + 1; i < GetCount(); ++i)
        if (const auto& layout = (*mChildren.GetAt(i))->mLayout)
            layout->RenameReference(oldName, newName);
    return S_OK;
}

std::vector<RCPtr<LControl>> LControl::ChildControlList::Snapshot() const
{
    // Callers walk this copy, so children may be added or removed while they iterate.
    std::vector<RCPtr<LControl>> copy;
    copy.reserve(std::size_t(GetCount()));
    for (int i = 0; i < GetCount(); ++i)
        copy.push_back(*mChildren.GetAt(i));
    return copy;
}

// ---- lifetime ----

LControl::LControl(const RCPtr<LControl>& parent, const WString& name) : mName(name), mChildren(this)
{
    mConditionsParam = LConditionsParam::Create(0, 0, {});
    // The extra reference keeps the count above zero while SetParent and the table lookup take and
    // drop temporary references to this control; DropConstructionReference releases it.
    AddRef();
    // A name clash leaves the control without parent; the creator still gets it.
    if (parent)
        SetParent(parent);
    if (RCPtr<LControlFactory> factory = GetControlServices().GetControlFactory()) {
        // Tables go by the parent's class; an empty owner means a top control's, which go by
        // the application name.
        const WString owner = parent && parent->mDescriptor ? parent->mDescriptor->GetClassName() : WString();
        mStringTable = factory->GetStringTable(owner, name);
    }
    DropConstructionReference();
}

LControl::~LControl() = default;

QNRESULT LControl::Receive(const RCPtr<LNotificationDistributor>& distributor,
                           const RCPtr<LNotification>& notification)
{
    // Before creation, or without a handler, every notification is left unhandled.
    if (!mCreated || !mHandler)
        return S_FALSE;
    RCPtr<LControl> self(this);
    return mHandler->HandleNotification(distributor, notification);
}

QNRESULT LControl::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid)
{
    if (mHandler)
        mHandler->RemoveHandler(distributor, nid);
    return RemoveSubscription(distributor, nid);
}

QNRESULT LControl::DetachFromOwners()
{
    const QNRESULT result = LNotificationClient::DetachFromOwners();
    // Moved out first, so mMenuItemUpdater is already null when the updater is detached.
    if (RCPtr<LMenuItemUpdater> updater = std::move(mMenuItemUpdater))
        updater->Detach();
    // A control being dragged over this one is held here only while it scrolls.
    for (AutoScrollAxis& axis : mAutoScroll)
        axis.dragged = nullptr;
    mDrag.dropTarget = nullptr;
    // Removing every child also subtracts their non-clipping counts from all ancestors.
    mChildren.RemoveAll();
    return result;
}

QNRESULT LControl::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int, const WString&, LMenuItemInfo&)
{
    return S_FALSE;
}

const RCPtr<LMenuItemUpdater>& LControl::GetMenuItemUpdater()
{
    // Created on first request and kept until DetachFromOwners.
    if (!mMenuItemUpdater)
        mMenuItemUpdater = RCPtr<LMenuItemUpdater>(new LMenuItemUpdater(this));
    return mMenuItemUpdater;
}

// ---- tree ----

QNRESULT LControl::SetParent(const RCPtr<LControl>& parent)
{
    // Reparenting to the current parent changes nothing.
    if (mParent.Get() == parent.Get())
        return S_FALSE;
    // Keeps this control alive after the old parent's list drops its reference.
    RCPtr<LControl> self(this);
    if (RCPtr<LControl> old = RCPtr<LControl>(mParent.Get())) {
        // The control's area is repainted while it is still in the old parent, so the place it
        // leaves is redrawn.
        Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
        old->mChildren.Remove(self);
    } else {
        // A control without a parent was a top control; its root window link is dropped, since a
        // child reaches its window through the top of its tree.
        mRootWindow.Reset(nullptr);
    }
    if (parent) {
        // A removed child of the same name is closed first, so it cannot clash.
        parent->ClosePendingChildren();
        // Add's result is not checked: on a name clash the control is left without a parent and
        // S_OK is returned.
        parent->mChildren.Add(self);
    }
    return S_OK;
}

QNRESULT LControl::SetRootWindow(const RCPtr<LRootWindow>& rootWindow)
{
    // Only a top control may hold a root window.
    if (mParent)
        return E_FAIL;
    RCPtr<LControl> self(this);
    mRootWindow.Reset(rootWindow.Get());
    if (rootWindow) {
        // The window's root control and the window's title take this control's text.
        if (RCPtr<LControl> root = rootWindow->GetRootControl())
            root->ChangeText(mText);
        rootWindow->SetTitle(mText);
        // The whole subtree renews the idle subscriptions it had requested before it had a window.
        ProcessRootWindowAquired();
    }
    return S_OK;
}

RCPtr<LRootWindow> LControl::GetRootWindow() const
{
    const LControl* top = this;
    while (top->mParent)
        top = top->mParent.Get();
    return RCPtr<LRootWindow>(top->mRootWindow.Get());
}

LControl* LControl::GetTopLevelControl()
{
    LControl* top = this;
    while (top->mParent)
        top = top->mParent.Get();
    return top;
}

QNRESULT LControl::AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (!child || !descriptor)
        return E_FAIL;
    // The descriptor is applied even when SetParent did not attach the child.
    child->SetParent(RCPtr<LControl>(this));
    return child->ApplyControlDescriptor(descriptor);
}

QNRESULT LControl::RemoveChildControl(const RCPtr<LControl>& child)
{
    if (!child || child->mParent.Get() != this)
        return E_INVALIDARG;
    RCPtr<LControl> keep = child;
    // The child stops capturing the mouse and is hidden at once; it is closed later.
    if (keep->mCapture)
        keep->EndMouseCapture();
    keep->SetVisible(false);
    // A child already queued is not queued twice.
    for (int i = 0; i < mPendingClose.GetCount(); ++i)
        if (mPendingClose.GetAt(i)->Get() == keep.Get())
            return S_OK;
    const bool wasEmpty = mPendingClose.GetCount() == 0;
    if (mPendingClose.AddItem(keep) < 0)
        return E_INVALIDARG;
    // One idle request covers the whole pending list.
    if (wasEmpty)
        StartIdleNotifications();
    return S_OK;
}

QNRESULT LControl::ClosePendingChildren()
{
    if (mPendingClose.GetCount() == 0)
        return S_OK;
    RCPtr<LControl> self(this);
    while (mPendingClose.GetCount() > 0) {
        RCPtr<LControl> child;
        mPendingClose.RemoveItem(0, &child);
        // Close detaches the child from this parent, which removes it from the child list.
        child->Close();
    }
    // Balances the single StartIdleNotifications made when the queue went from empty to non-empty.
    StopIdleNotifications();
    return S_OK;
}

QNRESULT LControl::Close()
{
    RCPtr<LControl> self(this);
    SetVisible(false);
    SetClipToParent(true);
    if (mCapture)
        EndMouseCapture();
    StopAutoScroll(0);
    StopAutoScroll(1);
    // Drains every outstanding idle request, so the control leaves no subscription behind.
    while (mIdleRequests > 0)
        StopIdleNotifications();
    if (mParent)
        return SetParent(nullptr);
    // A top control drops its root window instead.
    return SetRootWindow(nullptr);
}

const RCPtr<LControl>& LControl::FindChildControl(const WString& name) const
{
    // Searched from the last-added child; since names are unique, at most one child matches.
    for (int i = mChildren.GetCount() - 1; i >= 0; --i) {
        const RCPtr<LControl>& child = const_cast<ChildControlList&>(mChildren).GetAt(i);
        if (child->mName == name)
            return child;
    }
    return NullControl();
}

int LControl::GetChildIndex(const RCPtr<LControl>& child, ChildOrder order) const
{
    auto& children = const_cast<ChildControlList&>(mChildren);
    // The returned position is in the requested order, not the insertion order.
    for (int i = children.GetCount() - 1; i >= 0; --i)
        if (children.GetAt(i, order).Get() == child.Get())
            return i;
    return -1;
}

int LControl::GetAllDescendants(RCPtrArray<LControl, 1, 0>& out) const
{
    out.SetCount(0);
    // Pre-order: each child is followed by all of its descendants before the next sibling.
    for (const RCPtr<LControl>& child : mChildren.Snapshot()) {
        out.AddItem(child);
        RCPtrArray<LControl, 1, 0> below;
        child->GetAllDescendants(below);
        for (int i = 0; i < below.GetCount(); ++i)
            out.AddItem(*below.GetAt(i));
    }
    return out.GetCount();
}

QNRESULT LControl::RenameChild(const RCPtr<LControl>& child, const WString& newName)
{
    return mChildren.RenameChild(child, newName);
}

// ---- conditions, focus, repaint ----

bool LControl::IsVisible() const
{
    // Without a layout, a control counts as invisible, enabled and clipping.
    return mLayout && mLayout->isVisible;
}

bool LControl::IsEnabled() const
{
    return !mLayout || mLayout->enabled;
}

bool LControl::ClipsToParent() const
{
    return !mLayout || mLayout->clipToParent;
}

void LControl::InvalidateUnclipped()
{
    // No non-clipping descendants: only this control itself may need repainting outside its
    // parent.
    if (mUnclippedDescendants <= 0) {
        if (!ClipsToParent())
            Invalidate({0, 0, mRect.width, mRect.height}, false);
        return;
    }
    RCPtrArray<LControl, 1, 0> all;
    GetAllDescendants(all);
    // This control is put in front of its descendants, so it is checked like them.
    all.InsertItem(0, RCPtr<LControl>(this));
    for (int i = 0; i < all.GetCount(); ++i) {
        RCPtr<LControl> control = *all.GetAt(i);
        if (control->IsVisible() && !control->ClipsToParent())
            control->Invalidate({0, 0, control->mRect.width, control->mRect.height}, false);
    }
}

// ---- looks ----

QNRESULT LControl::AddLook(const RCPtr<LLook>& look)
{
    mLooks.AddItem(look);
    // Grows with the looks; new entries are 0, so a new look counts as hidden until its opacity is
    // set.
    if (mLookOpacity.size() < std::size_t(mLooks.GetCount()))
        mLookOpacity.resize(std::size_t(mLooks.GetCount()), 0.0f);
    if (look) {
        look->SetSize(RoundToInt(mRect.width), RoundToInt(mRect.height));
        if (mFont)
            look->SetFont(mFont);
        look->SetText(mText);
    }
    return S_OK;
}

// ---- text and value ----

QNRESULT LControl::ChangeText(const WString& text)
{
    return SetText(text, true) ? S_OK : S_FALSE;
}

bool LControl::SetText(const WString& text, bool replace)
{
    if (text == mText)
        return false;
    RCPtr<LControl> self(this);
    if (mRootWindow)
        mRootWindow->SetTitle(text);
    mText = text;
    for (int i = mLooks.GetCount() - 1; i >= 0; --i)
        if (RCPtr<LLook> look = *mLooks.GetAt(i))
            look->SetText(mText);
    // Placement is recomputed only when a minimum size follows the control's own text and that
    // axis does not clip overflowing text.
    if (replace && mLayout &&
        ((mLayout->xMinSize.toControl == SizeLimitKind::Self && mLayout->textOverflowXType != TextOverflow::Clip) ||
         (mLayout->yMinSize.toControl == SizeLimitKind::Self && mLayout->textOverflowYType != TextOverflow::Clip)))
        UpdatePlacement();
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    return true;
}

bool LControl::IsTextTruncated()
{
    RCPtr<LLook> look = GetLook(-1);
    if (!look)
        return false;
    const RCPtr<LFontText>& label = look->GetLabelText();
    // With no label text laid out, any non-empty text counts as truncated.
    if (!label)
        return !mText.IsEmpty();
    double areaWidth = 0;
    if (const auto& descriptor = look->GetDescriptor(); descriptor && descriptor->hasText) {
        // The width is limited to plus or minus 8388608 before the relative edges are applied.
        const double width = std::clamp(mRect.width, -8388608.0, 8388608.0);
        const auto& text = descriptor->text;
        const double right = text.rightAbs + text.rightRel * width;
        const double left = text.leftAbs + text.leftRel * width;
        // For example, left edge 4 + 0 x width and right edge -4 + 1 x width, with width 100, give
        // an area 92 wide; a first line wider than 92 is truncated.
        areaWidth = right - left;
    }
    // Only the first line's width is compared.
    const double textWidth = label->GetLineCount() > 0 ? label->GetLine(0).width : 0.0;
    return areaWidth < textWidth;
}

double LControl::SetValue(double value)
{
    // NaN leaves the value as it is; anything else is clamped to 0..1.
    if (std::isnan(value))
        return mValue;
    value = std::clamp(value, 0.0, 1.0);
    // A listener may drop the last other reference; the answer is read after it ran.
    RCPtr<LControl> self(this);
    if (value != mValue) {
        mValue = value;
        // Subclasses react before listeners hear of the change.
        OnValueChanged();
        // Without memory for the record the announcement is dropped; the value stands.
        if (RCPtr<LValueParam> param = LValueParam::Create(mValue, MapNormalizedToValue(mValue)))
            SendFromSelf(kNidValueChange, param);
    }
    return mValue;
}

QNRESULT LControl::SetValueMapping(double minimum, double maximum, int mode)
{
    // Mode 0 maps linearly; mode 1 maps exponentially and needs both ends positive so that the
    // ratio and its logarithm exist.
    if (mode != 0 && mode != 1)
        return E_INVALIDARG;
    if (mode == 1 && !(minimum > 0 && maximum > 0))
        return E_INVALIDARG;
    mValueMin = minimum;
    mValueMax = maximum;
    mValueMapping = mode;
    return S_OK;
}

double LControl::MapNormalizedToValue(double normalized) const
{
    // For example, with min 10 and max 1000, normalized 0.5 gives 10 x 100^0.5 = 100 in mode 1,
    // and 505 in mode 0.
    if (mValueMapping == 1)
        return mValueMin * std::pow(mValueMax / mValueMin, normalized);
    return mValueMin + (mValueMax - mValueMin) * normalized;
}

double LControl::MapValueToNormalized(double value) const
{
    // Clamped into the range whichever end is larger; equal ends map everything to 0.
    value = std::clamp(value, std::min(mValueMin, mValueMax), std::max(mValueMin, mValueMax));
    if (mValueMin == mValueMax)
        return 0;
    if (mValueMapping == 1)
        return std::log(value / mValueMin) / std::log(mValueMax / mValueMin);
    return (value - mValueMin) / (mValueMax - mValueMin);
}

QNRESULT LControl::SendFromSelf(const wchar_t* nid, const RCPtr<LRefCountedObject>& data)
{
    RCPtr<LControl> self(this);
    RCPtr<LNotification> notification = LNotification::Create(nid, data);
    return notification ? SendNotification(notification) : E_FAIL;
}

// ---- fonts ----

QNRESULT LControl::SetFont(const WString& name, float size, int style, bool sizeRelative)
{
    // The base font is the parent's when the control inherits and has a parent, otherwise the
    // default font; the inherited parts come from it.
    RCPtr<LFont> base = mFontInheritance.inherits && mParent ? mParent->mFont : GetControlServices().GetDefaultFont();
    const bool nameInherited = name.IsEmpty();
    const bool sizeInherited = !(size > 0) || mFontInheritance.sizeRelative;
    const bool styleInherited = style == -1;
    if (!base && (nameInherited || sizeInherited || styleInherited))
        return E_FAIL;
    // The factor applies only when size is relative and positive; otherwise it is 1, and an
    // inherited size takes the base size unchanged.
    const float factor = sizeRelative && size > 0 ? size : 1.0f;
    const WString face = nameInherited ? base->GetFaceName() : name;
    const float points = sizeInherited ? base->GetSize() * factor : size;
    const int fontStyle = styleInherited ? base->GetStyle() : style;
    RCPtr<LFont> font;
    // When the result equals the base font, the base object itself is reused rather than looked up
    // again.
    if (base && face.ToLower() == base->GetFaceName().ToLower() && points == base->GetSize() &&
        fontStyle == base->GetStyle())
        font = base;
    else
        font = LFont::GetFont(face, points, fontStyle);
    if (!font)
        return E_FAIL;
    const QNRESULT applied = ApplyFont(font);
    // ApplyFont clears the inheritance flags; they are written back here only on success, so this
    // call's flags stand.
    if (QN_SUCCEEDED(applied)) {
        mFontInheritance.name = nameInherited;
        mFontInheritance.size = sizeInherited;
        mFontInheritance.style = styleInherited;
        mFontInheritance.sizeRelative = sizeRelative;
        mFontInheritance.sizeFactor = factor;
    }
    return applied;
}

QNRESULT LControl::ApplyFont(const RCPtr<LFont>& font)
{
    if (!font)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    // The looks take the font even when it is unchanged.
    for (int i = mLooks.GetCount() - 1; i >= 0; --i)
        if (RCPtr<LLook> look = *mLooks.GetAt(i))
            look->SetFont(font);
    // An equal font leaves everything else as it was.
    if (SameFont(font, mFont))
        return S_FALSE;
    mFont = font;
    mFontInheritance.name = mFontInheritance.size = mFontInheritance.style = false;
    OnFontChanged();
    // Children re-derive their inherited parts from the new font.
    for (const RCPtr<LControl>& child : mChildren.Snapshot())
        child->UpdateFontFromParent();
    UpdatePlacement();
    Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    return S_OK;
}

QNRESULT LControl::UpdateFontFromParent()
{
    // Nothing is inherited, so the parent's font does not matter.
    if (!mFontInheritance.inherits || !(mFontInheritance.name || mFontInheritance.size || mFontInheritance.style))
        return S_OK;
    const WString name = mFontInheritance.name || !mFont ? WString() : mFont->GetFaceName();
    float size = mFont ? mFont->GetSize() : 0.0f;
    if (mFontInheritance.size)
        size = mFontInheritance.sizeRelative ? mFontInheritance.sizeFactor : 0.0f;
    const int style = mFontInheritance.style || !mFont ? -1 : mFont->GetStyle();
    SetFont(name, size, style, mFontInheritance.size && mFontInheritance.sizeRelative);
    return S_OK;
}

// ---- strings, edit target ----

WString LControl::GetString(const WString& id) const
{
    WString text;
    if (RCPtr<LStringTable> table = GetStringTable())
        table->GetString(id, text);
    return text;
}

RCPtr<LControl> LControl::GetEditTarget()
{
    // Walks up the parents to the first control that is an edit target; null past the top.
    if (IsEditTarget())
        return RCPtr<LControl>(this);
    return mParent ? mParent->GetEditTarget() : nullptr;
}

QNRESULT LControl::PerformEdit(EditCommand)
{
    Throw<std::logic_error>("LControl::PerformEdit must be overridden", "QN::LControl::PerformEdit",
                            "include\\../ControlBase/Control", 580);
}

// ---- idle ----

QNRESULT LControl::SubscribeIdle()
{
    RCPtr<LRootWindow> root = GetRootWindow();
    // Without a root window the request is kept in the count and subscribed later by
    // ProcessRootWindowAquired.
    if (!root)
        return S_OK;
    if (!mHandler)
        mHandler = LNotificationHandler<LControl>::Create(this);
    const QNRESULT result = mHandler->AddHandler(&LControl::OnIdleNotification, root, kNidIdle);
    // A failed subscription resets the count to 0.
    if (QN_FAILED(result))
        mIdleRequests = 0;
    return result;
}

QNRESULT LControl::StartIdleNotifications()
{
    // Requests are counted; only the first subscribes.
    if (mIdleRequests++ > 0)
        return S_OK;
    return SubscribeIdle();
}

QNRESULT LControl::StopIdleNotifications()
{
    if (mIdleRequests <= 0)
        return E_FAIL;
    // Only the last outstanding request unsubscribes.
    if (--mIdleRequests > 0)
        return S_OK;
    RCPtr<LRootWindow> root = GetRootWindow();
    if (!root)
        return S_OK;
    if (!mHandler || !mHandler->RemoveHandler(root, kNidIdle))
        return E_FAIL;
    return RemoveSubscription(root, kNidIdle);
}

void LControl::ProcessRootWindowAquired()
{
    RCPtr<LControl> self(this);
    if (mIdleRequests > 0)
        SubscribeIdle();
    std::vector<RCPtr<LControl>> children = mChildren.Snapshot();
    // Children are visited in reverse insertion order, each subscribing for its own outstanding
    // requests.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->ProcessRootWindowAquired();
}

QNRESULT LControl::OnIdleNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&)
{
    RCPtr<LControl> self(this);
    // Auto-scroll advances first, then queued children close, then the subclass's idle work runs.
    AdvanceAutoScroll();
    ClosePendingChildren();
    OnIdle();
    return S_OK;
}

}

namespace QN {

// ---- hit testing ----

bool LControl::ContainsPoint(const PointT<int>& point) const
{
    // The point is in the control's own coordinates; it is shifted by the rounded origin and
    // tested against the unrounded rectangle, with the right and bottom edges excluded.
    const double x = double(point.x) + RoundToInt(mRect.x);
    const double y = double(point.y) + RoundToInt(mRect.y);
    return x >= mRect.x && y >= mRect.y && x < mRect.x + mRect.width && y < mRect.y + mRect.height;
}

bool LControl::IsTransparentAt(const PointT<int>& point) const
{
    for (int i = 0; i < mLooks.GetCount() && std::size_t(i) < mLookOpacity.size(); ++i)
        if (mLookOpacity[std::size_t(i)] > 0 && (GetColorAt(point, i) >> 24) != 0)
            return false;
    return true;
}

int LControl::GetOverlayZOrder() const
{
    // The highest Z among this control and those ancestors that do not clip; INT_MIN when all of
    // them clip.
    int level = INT_MIN;
    for (const LControl* control = this; control; control = control->mParent.Get())
        if (!control->ClipsToParent())
            level = std::max(level, ZOrderOf(*control));
    return level;
}

void LControl::FindControlAtPoint(RCPtr<LControl>& out, const PointT<int>& point, bool inside, PointT<int>& outPoint,
                                  int& level)
{
    out = nullptr;
    outPoint = {};
    const bool containsPoint = ContainsPoint(point);
    // A hidden control is skipped, as is one whose area misses the point unless some non-clipping
    // descendant could reach outside it.
    if (!IsShown() || !(containsPoint || mUnclippedDescendants > 0))
        return;
    RCPtr<LControl> self(this);
    const int ownLevel = GetOverlayZOrder();
    RCPtr<LControl> candidate;
    PointT<int> candidatePoint;
    int candidateLevel = INT_MIN;
    if (mChildren.GetCount() > 0) {
        // Each shown look offers its client area; a control without looks offers its whole area.
        std::vector<int> shown;
        for (int i = 0; i < mLooks.GetCount(); ++i)
            if (GetLookOpacity(i) > 0)
                shown.push_back(i);
        // With no look shown the clipping children are not drawn, so only the ones drawn on
        // top (non-clipping, or holding such) can be under the point.
        const bool onlyOnTop = shown.empty() && mLooks.GetCount() > 0;
        if (shown.empty())
            shown.push_back(-1);
        for (int lookIndex : shown) {
            RectT<double> client;
            GetClientRect(client, lookIndex);
            const bool inClient = point.x >= client.x && point.y >= client.y && point.x < client.x + client.width &&
                                  point.y < client.y + client.height;
            // The point is moved into client coordinates, and the scroll offset is added so that
            // children are tested where they are drawn.
            const PointT<double> inClientSpace(point.x - client.x + mScrollOffset.x, point.y - client.y + mScrollOffset.y);
            const int count = mChildren.GetCount();
            // Walks from the last-drawn child, which is on top; the bounds check covers children
            // removed during the recursion.
            for (int i = count - 1; i >= 0; --i) {
                if (i >= mChildren.GetCount())
                    continue;
                RCPtr<LControl> child = mChildren.GetAt(i, ChildOrder::Drawing);
                const auto& layout = child->GetLayout();
                const bool dockedBoth = layout && layout->xIsDocked && layout->yIsDocked;
                const bool alwaysAsked = !child->ClipsToParent() || child->mUnclippedDescendants > 0;
                // Non-clipping subtrees are always asked; clipping children are asked only until a
                // candidate is found, and only when the point lies in the client area (or the
                // child is docked on both axes) or this control is itself overlaid.
                const bool asked =
                    alwaysAsked || (!onlyOnTop && !candidate &&
                                    ((containsPoint && inside && (inClient || dockedBoth)) || ownLevel != INT_MIN));
                if (!asked)
                    continue;
                const PointT<int> childPoint(RoundToInt(inClientSpace.x - child->mRect.x),
                                             RoundToInt(inClientSpace.y - child->mRect.y));
                RCPtr<LControl> found;
                PointT<int> foundPoint;
                int foundLevel = level;
                child->FindControlAtPoint(found, childPoint, containsPoint && inside, foundPoint, foundLevel);
                // A higher overlay level replaces the candidate; on a tie the earlier, top-drawn
                // one stays.
                if (found && (!candidate || found->GetOverlayZOrder() > candidateLevel)) {
                    candidate = found;
                    candidatePoint = foundPoint;
                    candidateLevel = found->GetOverlayZOrder();
                }
            }
        }
    }
    if (candidate) {
        out = candidate;
        outPoint = candidatePoint;
        level = candidateLevel;
        return;
    }
    // The control claims the point itself only where it is opaque, not excluded from hit testing,
    // and inside its own area.
    if (IsTransparentAt(point) || mHitTestExcluded || !containsPoint)
        return;
    // A clipping control must also lie under its parent's client area at the point, unless it is
    // docked on both axes.
    if (mParent && ClipsToParent()) {
        const auto& layout = mLayout;
        if (!(layout && layout->xIsDocked && layout->yIsDocked)) {
            PointT<double> offset;
            GetOffsetInParentClient(offset);
            RectT<double> parentClient;
            mParent->GetClientRect(parentClient);
            const double x = point.x + offset.x, y = point.y + offset.y;
            if (!(x >= parentClient.x && y >= parentClient.y && x < parentClient.x + parentClient.width &&
                  y < parentClient.y + parentClient.height))
                return;
        }
    }
    // An overlaid control must rise above the level found so far; an ordinary one must be reached
    // from inside its parent.
    if (ownLevel == INT_MIN ? !inside : !(ownLevel > level))
        return;
    out = self;
    outPoint = point;
    level = ownLevel;
}

}
