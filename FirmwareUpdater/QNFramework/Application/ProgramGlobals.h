#pragma once
// The program's objects that live for the whole process: the application instance, the cursor
// names that controls ask the application for, and the shared separators.
#include "QNFramework/Utilities/Storage/StringT.h"

class LApplication;

namespace QN {

template <class TApp> class MFCFrameworkApp;

// The one application instance.
MFCFrameworkApp<LApplication>& GetTheApp();

// Cursor names; the application matches these objects by identity first.
extern const WString UI_CURSOR_APP_STARTING, UI_CURSOR_ARROW, UI_CURSOR_IBEAM, UI_CURSOR_WAIT, UI_CURSOR_CROSS,
    UI_CURSOR_UP_ARROW, UI_CURSOR_SIZE_ALL, UI_CURSOR_SIZE_NWSE, UI_CURSOR_SIZE_NESW, UI_CURSOR_SIZE_WE,
    UI_CURSOR_SIZE_NS, UI_CURSOR_HAND, UI_CURSOR_HELP, UI_CURSOR_NO_DROP, UI_CURSOR_DROP_MOVE, UI_CURSOR_DROP_COPY,
    UI_CURSOR_SPLIT_V, UI_CURSOR_SPLIT_H, UI_CURSOR_ROTATE, UI_CURSOR_MAG, UI_CURSOR_MAG_PLUS, UI_CURSOR_MAG_MINUS;
// A separate object with the arrow's name: what the root window and controls restore.
extern const WString UI_CURSOR_DEFAULT;

// " " between the words of the progress bar's time text; "\n" between lines of a text layout.
extern const WString kWordSeparator;
extern const WString kLineSeparator;

}
