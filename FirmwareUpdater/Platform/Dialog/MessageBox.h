#pragma once
// A message box: zenity (or kdialog) started with an argv, never a shell. With
// QN_NONINTERACTIVE=1, without a display or without either tool, the caption and the text go to
// stderr instead and nothing waits for a user.
#include <functional>
#include <string>

namespace Platform::Dialog {

enum class MessageKind { Information, Warning, Error };

// 1 (OK) when shown or printed. While a box is up, `whileWaiting` is called every few tens of
// milliseconds (the caller repaints its windows there).
int ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind,
                   const std::function<void()>& whileWaiting = {});

// Whether boxes are printed rather than shown.
bool IsNonInteractive();

}
