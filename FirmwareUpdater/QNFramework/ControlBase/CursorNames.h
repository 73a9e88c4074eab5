#pragma once
// The cursor names controls ask the application for. They are objects shared by the whole
// process: the application knows some of its own cursors only by these very objects (a copy
// shares the buffer and counts as the same), not by text that merely reads the same.
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

extern const WString UI_CURSOR_APP_STARTING, UI_CURSOR_ARROW, UI_CURSOR_IBEAM, UI_CURSOR_WAIT, UI_CURSOR_CROSS,
    UI_CURSOR_UP_ARROW, UI_CURSOR_SIZE_ALL, UI_CURSOR_SIZE_NWSE, UI_CURSOR_SIZE_NESW, UI_CURSOR_SIZE_WE,
    UI_CURSOR_SIZE_NS, UI_CURSOR_HAND, UI_CURSOR_HELP, UI_CURSOR_NO_DROP, UI_CURSOR_DROP_MOVE, UI_CURSOR_DROP_COPY,
    UI_CURSOR_SPLIT_V, UI_CURSOR_SPLIT_H, UI_CURSOR_ROTATE, UI_CURSOR_MAG, UI_CURSOR_MAG_PLUS, UI_CURSOR_MAG_MINUS;
// A separate object with the arrow's name: what the root window and controls restore.
extern const WString UI_CURSOR_DEFAULT;

}
