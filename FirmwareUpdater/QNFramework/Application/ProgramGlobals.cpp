#include "QNFramework/Application/ProgramGlobals.h"

namespace QN {

// The application instance itself is defined with its class (MFCFrameworkApp.cpp).

const WString UI_CURSOR_APP_STARTING = L"UI_CURSOR_APP_STARTING";
const WString UI_CURSOR_ARROW = L"UI_CURSOR_ARROW";
const WString UI_CURSOR_IBEAM = L"UI_CURSOR_IBEAM";
const WString UI_CURSOR_WAIT = L"UI_CURSOR_WAIT";
const WString UI_CURSOR_CROSS = L"UI_CURSOR_CROSS";
const WString UI_CURSOR_UP_ARROW = L"UI_CURSOR_UP_ARROW";
const WString UI_CURSOR_SIZE_ALL = L"UI_CURSOR_SIZE_ALL";
const WString UI_CURSOR_SIZE_NWSE = L"UI_CURSOR_SIZE_NWSE";
const WString UI_CURSOR_SIZE_NESW = L"UI_CURSOR_SIZE_NESW";
const WString UI_CURSOR_SIZE_WE = L"UI_CURSOR_SIZE_WE";
const WString UI_CURSOR_SIZE_NS = L"UI_CURSOR_SIZE_NS";
const WString UI_CURSOR_HAND = L"UI_CURSOR_HAND";
const WString UI_CURSOR_HELP = L"UI_CURSOR_HELP";
const WString UI_CURSOR_NO_DROP = L"UI_CURSOR_NO_DROP";
const WString UI_CURSOR_DROP_MOVE = L"UI_CURSOR_DROP_MOVE";
const WString UI_CURSOR_DROP_COPY = L"UI_CURSOR_DROP_COPY";
const WString UI_CURSOR_SPLIT_V = L"UI_CURSOR_SPLIT_V";
const WString UI_CURSOR_SPLIT_H = L"UI_CURSOR_SPLIT_H";
const WString UI_CURSOR_ROTATE = L"UI_CURSOR_ROTATE";
const WString UI_CURSOR_MAG = L"UI_CURSOR_MAG";
const WString UI_CURSOR_MAG_PLUS = L"UI_CURSOR_MAG_PLUS";
const WString UI_CURSOR_MAG_MINUS = L"UI_CURSOR_MAG_MINUS";
const WString UI_CURSOR_DEFAULT = L"UI_CURSOR_ARROW";

const WString kWordSeparator = L" ";
const WString kLineSeparator = L"\n";

}
