#pragma once
// A message box: zenity (or kdialog) started with an argv, never a shell. With
// QN_NONINTERACTIVE=1, without a display or without either tool, the caption and the text go to
// stderr instead and nothing waits for a user.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace Platform::Dialog {

enum class MessageKind { Information, Warning, Error };

// The window a box speaks for, by the id other programs on the display know it by (an X11
// window id); 0 for none. A box with an owner is transient for it (stays over it, goes with it
// in the window list) and asks window managers to treat it as modal.
using OwnerWindow = std::uint64_t;

// 1 (OK) when shown or printed. While a box is up, `whileWaiting` is called every few tens of
// milliseconds (the caller repaints its windows there).
int ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind,
                   const std::function<void()>& whileWaiting = {}, OwnerWindow owner = 0);

// Whether boxes are printed rather than shown.
bool IsNonInteractive();

// A box that does not hold its caller: it is up on a thread of its own while the caller's loop
// goes on, and only one is up at a time. Where boxes are printed it is printed at once, and
// counts as up until it is taken down: no user dismisses it, so asked for again meanwhile it
// prints nothing more. A box still up when this goes is taken down.
class NoticeBox {
public:
    NoticeBox() = default;
    ~NoticeBox();
    NoticeBox(const NoticeBox&) = delete;
    NoticeBox& operator=(const NoticeBox&) = delete;

    // false, with nothing shown or printed, while the box of an earlier call is still up.
    bool Show(const std::string& text, const std::string& caption, MessageKind kind, OwnerWindow owner = 0);
    // Up on screen, or printed and not yet taken down.
    bool IsUp() const { return mUp.load() || mPrinted.load(); }
    // The box is taken down, if one is up, when what it says no longer holds; the next Show
    // shows (or prints) one again. Returns once it is down.
    void TakeDown();

private:
    std::thread mThread;
    // A tool's box is on screen, or about to be.
    std::atomic<bool> mUp{false};
    // The box went to stderr instead.
    std::atomic<bool> mPrinted{false};
    std::atomic<bool> mEnding{false};
};

}
