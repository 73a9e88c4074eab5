#pragma once
// What the root window needs of a dialog control, so that this layer closes a dialog without
// depending on the stock controls that implement it.
namespace QN {

// A control that is the root of its own window and ends the window's modal loop itself.
class IDialogControl {
public:
    virtual ~IDialogControl() = default;
    // The user closed the window: the dialog asks its listeners first, and may stay open.
    virtual void CloseFromWindow(int result) = 0;
    // The last step of a close nobody vetoed: the dialog leaves the screen.
    virtual void FinishClose() = 0;
};

}
