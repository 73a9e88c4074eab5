#pragma once
// The program's objects that live for the whole process: the application instance and the shared
// separators; the cursor names live beside the controls that ask for them (CursorNames.h).
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/Utilities/Storage/StringT.h"

class LApplication;

namespace QN {

template <class TApp> class MFCFrameworkApp;

// The one application instance.
MFCFrameworkApp<LApplication>& GetTheApp();

// " " between the words of the progress bar's time text; "\n" between lines of a text layout.
extern const WString kWordSeparator;
extern const WString kLineSeparator;

}
