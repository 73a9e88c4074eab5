#pragma once
// A message box: zenity (or kdialog) started with an argv, never a shell. With
// QN_NONINTERACTIVE=1, without a display or without either tool, the caption and the text go to
// stderr instead and nothing waits for a user.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace Platform::Dialog {

enum class MessageKind { Information, Warning, Error };

// 1 (OK) when shown or printed. While a box is up, `whileWaiting` is called every few tens of
// milliseconds (the caller repaints its windows there).
int ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind,
                   const std::function<void()>& whileWaiting = {});

// Whether boxes are printed rather than shown.
bool IsNonInteractive();

// A box that does not hold its caller: it is up on a thread of its own while the caller's loop
// goes on, and only one is up at a time. Where boxes are printed it is printed at once. A box
// still up when this goes is taken down.
class NoticeBox {
public:
    NoticeBox() = default;
    ~NoticeBox();
    NoticeBox(const NoticeBox&) = delete;
    NoticeBox& operator=(const NoticeBox&) = delete;

    // false, with nothing shown, while the box of an earlier call is still up.
    bool Show(const std::string& text, const std::string& caption, MessageKind kind);
    bool IsUp() const { return mUp.load(); }

private:
    std::thread mThread;
    std::atomic<bool> mUp{false};
    std::atomic<bool> mEnding{false};
};

}
