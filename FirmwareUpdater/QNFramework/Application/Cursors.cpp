/*
 * Maps cursor names to the numeric shapes the native window takes. A system name matches either by
 * its shared id object or by equal text. A program-specific name matches only by its shared id
 * object and otherwise falls through to the system names.
 */
#include "QNFramework/Application/Cursors.h"

#include "QNFramework/Application/ProgramGlobals.h"

namespace QN {
namespace {

// The id objects share one counted buffer with every copy made of them, so a control that keeps
// a copy still names the same cursor; a text spelt out anew does not.
bool IsSameId(const WString& name, const WString& id)
{
    // Compares buffer addresses, not characters, so a match means the caller passed the id object
    // or a copy of it.
    return name.GetBuffer() == id.GetBuffer();
}

struct NamedCursor {
    // A reference to the global id, so IsSameId can compare its buffer with the caller's.
    const WString& id;
    int cursor;
};

}

int GetSystemCursorByName(const WString& name)
{
    const NamedCursor table[] = {
        {UI_CURSOR_ARROW, kCursorArrow},         {UI_CURSOR_IBEAM, kCursorIBeam},
        {UI_CURSOR_WAIT, kCursorWait},           {UI_CURSOR_CROSS, kCursorCross},
        {UI_CURSOR_UP_ARROW, kCursorUpArrow},    {UI_CURSOR_SIZE_ALL, kCursorSizeAll},
        {UI_CURSOR_SIZE_NWSE, kCursorSizeNWSE},  {UI_CURSOR_SIZE_NESW, kCursorSizeNESW},
        {UI_CURSOR_SIZE_WE, kCursorSizeWE},      {UI_CURSOR_SIZE_NS, kCursorSizeNS},
        {UI_CURSOR_NO_DROP, kCursorNoDrop},      {UI_CURSOR_HAND, kCursorHand},
        {UI_CURSOR_APP_STARTING, kCursorAppStarting}, {UI_CURSOR_HELP, kCursorHelp},
    };
    for (const NamedCursor& entry : table)
        if (IsSameId(name, entry.id) || name == entry.id)
            return entry.cursor;
    return kCursorArrow;
}

int GetProgramCursorByName(const WString& name)
{
    const NamedCursor table[] = {
        {UI_CURSOR_DROP_MOVE, kCursorDropMove}, {UI_CURSOR_DROP_COPY, kCursorDropCopy},
        {UI_CURSOR_SPLIT_V, kCursorNone},       {UI_CURSOR_SPLIT_H, kCursorNone},
        {UI_CURSOR_ROTATE, kCursorNone},        {UI_CURSOR_MAG, kCursorNone},
        {UI_CURSOR_MAG_PLUS, kCursorNone},      {UI_CURSOR_MAG_MINUS, kCursorNone},
    };
    // A program-specific name spelt out anew fails this test and reaches the system table, which
    // never lists it, so it becomes the arrow.
    for (const NamedCursor& entry : table)
        if (IsSameId(name, entry.id))
            return entry.cursor;
    return GetSystemCursorByName(name);
}

}
