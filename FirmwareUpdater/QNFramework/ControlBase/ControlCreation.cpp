/*
 * Builds LControl trees from control descriptions and applies a changed description to a live
 * control. The factory functions find a description and its create function, and the create
 * function builds the control. ApplyControlDescriptor then copies the layout, sets focusability,
 * looks and font, and rebuilds the children. The first apply starts the control fresh. A re-apply
 * keeps its visibility, enabled state and text, and reuses children matched by name. Initialize
 * and ReadCreateParameters read the control's string tables for its initial value, focus, tooltip,
 * tab and hot key settings.
 */
#include "QNFramework/ControlBase/ControlCreation.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/StringTable.h"

namespace QN {

namespace {

// Gives false when there is no description, no parameter table or no entry of that id; in the
// first two cases out is left unchanged.
bool GetParam(const RCPtr<LControlDescriptor>& descriptor, const wchar_t* id, WString& out)
{
    const RCPtr<LStringTable>& params = descriptor ? descriptor->GetCreateParams() : RCPtr<LStringTable>();
    return params && params->GetString(id, out);
}

// A plain decimal: blanks, a sign, digits with one point, an exponent; what follows is ignored
// and no number gives 0. Words such as "nan" and "inf" are no numbers.
double ParseDecimal(const WString& text)
{
    const wchar_t* p = text.GetBuffer();
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n' || *p == L'\v' || *p == L'\f')
        ++p;
    // Only accepted characters are copied, all of them ASCII, so the narrowing to char keeps them
    // and strtod never sees the trailing text; "  -12.5e3px" becomes "-12.5e3" and gives -12500.
    std::string number;
    if (*p == L'+' || *p == L'-')
        number.push_back(char(*p++));
    bool digits = false;
    while (*p >= L'0' && *p <= L'9') {
        number.push_back(char(*p++));
        digits = true;
    }
    if (*p == L'.') {
        number.push_back(char(*p++));
        while (*p >= L'0' && *p <= L'9') {
            number.push_back(char(*p++));
            digits = true;
        }
    }
    // A lone sign or point, as in "-" or ".", has no digits and gives 0, while ".5" gives 0.5.
    if (!digits)
        return 0;
    // The exponent is kept only when a digit follows, so "3e" and "3e+" both read as 3.
    if (*p == L'e' || *p == L'E') {
        std::string exponent(1, 'e');
        const wchar_t* q = p + 1;
        if (*q == L'+' || *q == L'-')
            exponent.push_back(char(*q++));
        if (*q >= L'0' && *q <= L'9') {
            while (*q >= L'0' && *q <= L'9')
                exponent.push_back(char(*q++));
            number += exponent;
        }
    }
    const double value = std::strtod(number.c_str(), nullptr);
    // An exponent too large, as in "1e999", makes strtod return infinity, which becomes 0 here.
    return std::isfinite(value) ? value : 0;
}

}

bool IsCreateParamTrue(const WString& text)
{
    // Case and surrounding blanks are ignored, so " TRUE " counts; "1" or "yes" do not.
    return text.Trim().ToLower() == L"true";
}

bool LControl::IsDeferredCreate(const RCPtr<LControlDescriptor>& childDescriptor)
{
    WString value;
    return GetParam(childDescriptor, L"DEFER_CREATE", value) && IsCreateParamTrue(value);
}

void LControl::AddUnclippedToAncestors(int delta)
{
    // Starts at the parent, so the control's own count is unchanged; each ancestor up to the top
    // gets delta.
    for (LControl* up = mParent.Get(); up; up = up->mParent.Get())
        up->mUnclippedDescendants += delta;
}

QNRESULT LControl::ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor || !descriptor->GetLayout())
        return E_INVALIDARG;
    // Keeps the control alive while the apply detaches and re-adds children and may change its
    // parent links.
    RCPtr<LControl> self(this);
    // mCreated selects between a fresh start and keeping the live state.
    if (mCreated)
        ReapplyControlDescriptor(descriptor);
    else
        FirstApplyControlDescriptor(descriptor);
    return S_OK;
}

void LControl::FirstApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    mDescriptor = descriptor;
    // Copied so that changes to the control's layout do not reach the description, which the
    // factory hands out again.
    mLayout = descriptor->GetLayout()->Copy();
    // A root control is shown whatever the description says.
    if (mRootWindow)
        mLayout->isVisible = true;

    ApplyDescriptorSkin(descriptor);
    if (mStringTable)
        SetText(GetString(L"LABEL"), false);
    ApplyDescriptorChildren(descriptor, false);

    SetLook(0);
    // The conditions the control starts with are not news.
    if (mConditionsParam) {
        // previousConditions takes the old currentConditions, then current is computed fresh and
        // the press point is taken from the drag state.
        mConditionsParam->previousConditions = mConditionsParam->currentConditions;
        mConditionsParam->currentConditions = GetConditions();
        mConditionsParam->pressPoint = mDrag.pressPoint;
    }
}

void LControl::ReapplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    bool wasVisible = true;
    bool wasEnabled = true;
    if (mLayout) {
        wasVisible = mLayout->isVisible;
        wasEnabled = mLayout->enabled;
        // ApplyDescriptorChildren counts the control as unclipped again when the new layout does
        // not clip, so clipping is restored before the layout is replaced.
        SetClipToParent(true);
    }

    mDescriptor = descriptor;
    mLayout = descriptor->GetLayout()->Copy();

    // A root control keeps its window's place and size; the window only takes the new limits.
    if (RCPtr<LRootWindow> window{mRootWindow.Get()}) {
        mLayout->isVisible = true;
        const RectT<int> client = window->GetClientRectOnScreen();
        const RectT<double> kept(client.x, client.y, mRect.width, mRect.height);
        // The window is moved only when the control accepts the rect with result 1; the placement
        // below uses the kept rect either way.
        if (AcceptRootWindowRect(kept) == 1)
            window->SetClientRect(kept.ToIntRect());
        LPlacementRule position[2];
        LSizeRule size[2];
        const double at[2] = {kept.x, kept.y};
        const double extent[2] = {kept.width, kept.height};
        // Each axis becomes absolute at the window's screen origin and the kept size, with no part
        // relative to the parent.
        for (int axis = 0; axis < 2; ++axis) {
            mLayout->GetAxisPlacement(axis, position[axis], size[axis]);
            position[axis].rel = 0;
            position[axis].abs = at[axis];
            size[axis].rel = 0;
            size[axis].abs = extent[axis];
        }
        SetPlacement(position[0], size[0], position[1], size[1]);
    }

    // The old visibility is put back first so that SetVisible sees a change. For example, if the
    // control was visible and the new layout hides it, the layout reads true and SetVisible(false)
    // hides it.
    if (mLayout->isVisible != wasVisible) {
        const bool skinVisible = mLayout->isVisible;
        mLayout->isVisible = wasVisible;
        SetVisible(skinVisible);
    }
    // The enabled state always stays what it was before the re-apply.
    mLayout->enabled = wasEnabled;

    ApplyDescriptorSkin(descriptor);
    // The new looks get the text the control has now, whatever the new table says.
    for (int i = mLooks.GetCount() - 1; i >= 0; --i)
        if (RCPtr<LLook> look = *mLooks.GetAt(i))
            look->SetText(mText);
    ApplyDescriptorChildren(descriptor, true);
    // Placement is redone only when some child was added.
    if (mChildren.GetCount() > 0)
        UpdatePlacement();
    UpdateConditions();

    PostInitialize();
    mChildren.MarkChanged();
    // The root control then fills its window's client area, with no offset and relative size 1 on
    // both axes, followed by a full redraw.
    if (mRootWindow) {
        LPlacementRule position[2];
        LSizeRule size[2];
        for (int axis = 0; axis < 2; ++axis) {
            mLayout->GetAxisPlacement(axis, position[axis], size[axis]);
            position[axis].anchor = 0;
            position[axis].toControl = PositionKind::Client;
            position[axis].rel = 0;
            position[axis].abs = 0;
            size[axis].toControl = SizeKind::Client;
            size[axis].rel = 1.0f;
            size[axis].abs = 0;
        }
        SetPlacement(position[0], size[0], position[1], size[1]);
        UpdatePlacement();
        Invalidate({0, 0, mRect.width, mRect.height}, ClipsToParent());
    }
}

void LControl::ApplyDescriptorSkin(const RCPtr<LControlDescriptor>& descriptor)
{
    WString flag;
    if (GetParam(descriptor, L"NOT_FOCUSABLE", flag))
        SetNotFocusable(IsCreateParamTrue(flag));
    else
        SetNotFocusable(mLayout->tabStop < 0);

    // A description without skin, or with a look list the reader could not find, gets no looks
    // and the default font.
    mLooks.SetCount(0);
    const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkin();
    if (skin && skin->lookList) {
        const bool wrap = mLayout->textOverflowXType == TextOverflow::Wrap;
        for (int i = 0; i < skin->lookList->GetCount(); ++i) {
            const RCPtr<LLookDescriptor>& entry = *skin->lookList->GetAt(i);
            AddLook(entry ? LLook::Create(entry, wrap) : RCPtr<LLook>());
        }
    }
    if (skin) {
        mFontInheritance.inherits = skin->fontInheritsFromParent;
        mFontInheritance.sizeRelative = skin->fontSizeIsRelative;
        SetFont(skin->fontName, skin->fontSize, skin->fontStyle, skin->fontSizeIsRelative);
    } else {
        SetFont(WString(), 0, -1, false);
    }
}

void LControl::ApplyDescriptorChildren(const RCPtr<LControlDescriptor>& descriptor, bool reapply)
{
    // Added to its parent without layout, the control counted as clipping.
    if (!mLayout->clipToParent)
        AddUnclippedToAncestors(1);

    // The snapshot is taken first because RemoveAll detaches every child; a child returns only
    // through AddChildControl below.
    std::vector<RCPtr<LControl>> remembered = mChildren.Snapshot();
    mChildren.RemoveAll();
    mRect = {};
    UpdatePlacement();

    // Every child description is offered, with the child of that name when there is one; on a
    // re-apply the children the new description leaves out are offered last, with none. The
    // base refuses both, so those stay detached.
    mReplacingChildren = true;
    const LControlDescriptor::Children& childDescriptors = descriptor->GetChildren();
    for (int i = 0; i < childDescriptors.GetCount(); ++i) {
        RCPtr<LControlDescriptor> childDescriptor = *childDescriptors.GetAt(i);
        RCPtr<LControl> child;
        for (auto it = remembered.begin(); it != remembered.end(); ++it) {
            // The first remembered child of the same name is taken and removed. With two
            // descriptions of one name, the second gets another child of that name, or none.
            if ((*it)->GetName() == childDescriptor->GetName()) {
                child = *it;
                remembered.erase(it);
                break;
            }
        }
        AddChildControl(child, childDescriptor);
    }
    // On a first apply the leftovers are not offered and go away with the snapshot.
    if (reapply)
        for (const RCPtr<LControl>& leftover : remembered)
            AddChildControl(leftover, nullptr);
    mReplacingChildren = false;
}

QNRESULT LControl::CreateChildControls(const RCPtr<LControlDescriptor>& descriptor)
{
    RCPtr<LControl> self(this);
    // Existing children are dropped first, so a second call does not double them.
    mChildren.RemoveAll();
    if (descriptor) {
        const LControlDescriptor::Children& children = descriptor->GetChildren();
        for (int i = 0; i < children.GetCount(); ++i) {
            RCPtr<LControlDescriptor> child = *children.GetAt(i);
            // Children marked DEFER_CREATE are not created by this loop.
            if (IsDeferredCreate(child))
                continue;
            RCPtr<LControl> made;
            // The result is not checked: a child whose create function is missing or gives nothing
            // is skipped, and S_OK is still returned.
            CreateControl(made, self, child);
        }
    }
    UpdatePlacement();
    return S_OK;
}

QNRESULT LControl::Initialize()
{
    mNotificationCenter = GetControlServices().GetDefaultNotificationCenter();
    // An idle request made earlier may have made the table already; its entries stay.
    if (!mHandler)
        mHandler = LNotificationHandler<LControl>::Create(this);
    // Create parameters are read before the string table check, so they apply even to a control
    // without a table.
    ReadCreateParameters();
    if (!mStringTable)
        return S_OK;
    WString toolTip;
    if (mStringTable->GetString(L"TOOLTIP", toolTip))
        mToolTipText = toolTip;
    mHotKeys.LoadFromStringTable(mStringTable, L"LHK");
    // A top control has no siblings, but its own local hot keys still see its keys first.
    if (mHotKeys.GetCount() > 0) {
        // With hot keys, the control listens for sibling key notifications from its parent as well
        // as the ones sent straight to it.
        if (mParent)
            mHandler->AddHandler(&LControl::OnSiblingKeyNotification, RCPtr<LControl>(mParent.Get()), kNidSiblingKey);
        mHandler->AddDirectHandler(&LControl::OnSiblingKeyNotification, kNidSiblingKey);
    }
    return S_OK;
}

QNRESULT LControl::ReadCreateParameters()
{
    const RCPtr<LStringTable> params = mDescriptor ? mDescriptor->GetCreateParams() : RCPtr<LStringTable>();
    const bool negativeTab = mLayout && mLayout->tabStop < 0;
    // Without a parameter table only focusability is set, and a negative tab stop makes the
    // control not focusable.
    if (!params) {
        SetNotFocusable(negativeTab);
        return S_OK;
    }
    WString value;
    // The text goes through ParseDecimal, so text that is no number, or one out of range, sets 0.
    if (params->GetString(L"INITIAL_VALUE", value))
        SetValue(ParseDecimal(value));
    if (params->GetString(L"NOT_FOCUSABLE", value))
        SetNotFocusable(IsCreateParamTrue(value));
    else
        SetNotFocusable(negativeTab);
    // These two flags keep their current values when their entries are missing.
    if (params->GetString(L"USE_PARENT_TOOLTIP", value))
        mUseParentToolTip = IsCreateParamTrue(value);
    if (params->GetString(L"WANTS_TAB", value))
        mWantsTab = IsCreateParamTrue(value);
    return S_OK;
}

// ---- the factory's creation operations ----

RCPtr<LControl>& CreateControl(const RCPtr<LControlFactory>& factory, RCPtr<LControl>& out,
                               const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    out = nullptr;
    if (!descriptor || !descriptor->GetLayout())
        return out;
    LControlCreateFunction function = descriptor->GetCreateFunction();
    // The create function is looked up by class name only once, then stored on the description so
    // later creations skip the factory.
    if (!function) {
        if (!factory)
            return out;
        factory->GetControlCreateFunction(descriptor->GetClassName(), function);
        descriptor->SetCreateFunction(function);
    }
    // Without a function from either the description or the factory, out stays null.
    if (!function)
        return out;
    // The description is held across the call: the parent may drop it while it builds.
    RCPtr<LControlDescriptor> held = descriptor;
    return function(out, parent, held);
}

RCPtr<LControl>& CreateControl(RCPtr<LControl>& out, const RCPtr<LControl>& parent,
                               const RCPtr<LControlDescriptor>& descriptor)
{
    return CreateControl(GetControlServices().GetControlFactory(), out, parent, descriptor);
}

RCPtr<LControl>& CreateControlFromSkin(const RCPtr<LControlFactory>& factory, RCPtr<LControl>& out,
                                       const WString& name, const RCPtr<LRootWindow>& rootWindow)
{
    out = nullptr;
    if (!factory)
        return out;
    RCPtr<LControlDescriptor> descriptor = factory->FindControlDescriptor(name);
    if (!descriptor)
        return out;
    // The visible flag is set on the factory's own description, so it stays set for later uses of
    // that description.
    if (descriptor->GetLayout())
        descriptor->GetLayout()->isVisible = true;
    // The control is built with no parent, and the root window is attached only after creation
    // gave a control.
    CreateControl(factory, out, nullptr, descriptor);
    if (out && rootWindow)
        out->SetRootWindow(rootWindow);
    return out;
}

QNRESULT ReapplySkin(const RCPtr<LControlFactory>& factory, const RCPtr<LControl>& control)
{
    if (!control || !factory)
        return E_FAIL;
    // The description is found by the control's current name, so a name with no matching
    // description gives E_FAIL.
    RCPtr<LControlDescriptor> descriptor = factory->FindControlDescriptor(control->GetName());
    if (!descriptor)
        return E_FAIL;
    // Held so the control lives through the apply even if the caller's pointer is reset during it.
    RCPtr<LControl> held = control;
    return held->ApplyControlDescriptor(descriptor);
}

}
