#pragma once
// Cursors as the application hands them to the native window: small numbers that name a shape,
// not toolkit objects, so the framework never sees the window system's cursors. The system's
// shapes keep their customary numbers; the program's own two keep their resource ids. 0 is none.
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

enum CursorId : int {
    kCursorNone = 0,
    kCursorDropMove = 102,
    kCursorDropCopy = 103,
    kCursorArrow = 32512,
    kCursorIBeam = 32513,
    kCursorWait = 32514,
    kCursorCross = 32515,
    kCursorUpArrow = 32516,
    kCursorSizeNWSE = 32642,
    kCursorSizeNESW = 32643,
    kCursorSizeWE = 32644,
    kCursorSizeNS = 32645,
    kCursorSizeAll = 32646,
    kCursorNoDrop = 32648,
    kCursorHand = 32649,
    kCursorAppStarting = 32650,
    kCursorHelp = 32651,
};

// The system shapes by name: the shared id object itself, else the same text (case matters);
// any other name is the arrow.
int GetSystemCursorByName(const WString& name);

// The program's own names first, by the shared id object only: the two drop cursors, and none
// for the splitter, rotate and magnifier names. Anything else as the system shapes.
int GetProgramCursorByName(const WString& name);

}
