#include "QNFramework/Controls/FileDropper.h"

namespace QN {

namespace {

// A left drag moves the dropper over drop targets, on both axes.
void UseDropDrag(LControl& control)
{
    control.SetDragMode(DragMode::MoveOverDropTargets, DragAxes::X | DragAxes::Y);
}

}

QNRESULT LFileDropper::PostInitialize()
{
    SetNotFocusable(true);
    SetVisible(true);
    return S_OK;
}

void LFileDropper::OnConditionsChange(const RCPtr<LConditionsParam>& param)
{
    if (!param)
        return;
    if (!param->Gained(CONDITION_LEFT_BUTTON_DOWN))
        return;
    UseDropDrag(*this);
    SetDragThreshold(0);
}

void LFileDropper::OnDragEnd()
{
    RCPtr<LControl> self(this);
    LControl::OnDragEnd();
    // A dropper without a parent has nothing to leave.
    if (LControl* parent = GetParent())
        parent->RemoveChildControl(self);
}

}
