#include "QNFramework/Controls/Dialog.h"

#include "QNFramework/ControlBase/RootWindow.h"

namespace QN {

void LDialog::Close(int result)
{
    // A listener that closes again from "NID_DIALOG_CLOSING" would recurse without end.
    if (mClosing)
        return;
    RCPtr<LControl> self(this);
    mClosing = true;
    mResult = result;
    const RCPtr<LCancelArgs> args = LCancelArgs::Create();
    SendFromSelf(kNidDialogClosing, args);
    mClosing = false;
    // Read once, after every listener had its say.
    if (args->cancel != 0)
        return;
    if (const RCPtr<LRootWindow> root = GetRootWindow())
        root->EndDialog(mResult);
    SendFromSelf(kNidDialogClosed, nullptr);
    FinishClose();
}

void LDialog::FinishClose()
{
    SetVisible(false);
}

}
