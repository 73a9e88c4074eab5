#pragma once
// CAutoWaitCursor: for as long as it lives, the topmost root window shows the busy cursor and the
// application's status text says what the program waits for. Making one runs an idle pass, so the
// cursor and text reach the screen (and notifications posted so far are delivered) before the
// caller blocks. Nested scopes each restore the cursor that was current when they began.
#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

class LRootWindow;

class CAutoWaitCursor {
public:
    explicit CAutoWaitCursor(const wchar_t* title);
    ~CAutoWaitCursor();
    CAutoWaitCursor(const CAutoWaitCursor&) = delete;
    CAutoWaitCursor& operator=(const CAutoWaitCursor&) = delete;

private:
    void Restore();

    int mPreviousCursor = 0;
    bool mCursorSet = false;
    RCPtr<LRootWindow> mRootWindow;
};

}
