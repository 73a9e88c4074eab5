#pragma once
// LDialog: a control that is the root of its own window. Closing asks first: "NID_DIALOG_CLOSING"
// carries an LCancelArgs that any listener may set to keep the dialog open; only when nobody did
// is the result handed to the window (ending its modal loop) and "NID_DIALOG_CLOSED" sent.
#include "QNFramework/ControlBase/DialogHooks.h"
#include "QNFramework/Controls/StockControl.h"

namespace QN {

inline constexpr const wchar_t* kNidDialogClosing = L"NID_DIALOG_CLOSING";
inline constexpr const wchar_t* kNidDialogClosed = L"NID_DIALOG_CLOSED";

// The data of "NID_DIALOG_CLOSING": a listener sets `cancel` to keep the dialog open.
class LCancelArgs : public virtual LRefCountedObject {
public:
    static RCPtr<LCancelArgs> Create() { return RCPtr<LCancelArgs>(new LCancelArgs); }

    int cancel = 0;

protected:
    LCancelArgs() = default;
};

class LDialog : public LStockControl<LDialog, LControl>, public IDialogControl {
public:
    LDialog(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // Asks the listeners, then, unless one vetoed, ends the window's modal loop with `result`.
    // A close asked for by a listener while the dialog is asking is ignored.
    void Close(int result);
    int GetResult() const { return mResult; }

    void CloseFromWindow(int result) override { Close(result); }
    void FinishClose() override;

    using LControl::Close;

private:
    int mResult = 0;
    bool mClosing = false;
};

}
