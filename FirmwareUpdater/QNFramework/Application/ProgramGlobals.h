#pragma once
// The program's objects that live for the whole process: the shared separators; the cursor names
// live beside the controls that ask for them (CursorNames.h). The running application is
// GetRunningApplication() (FrameworkApp.h).
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// " " between the words of the progress bar's time text; "\n" between lines of a text layout.
extern const WString kWordSeparator;
extern const WString kLineSeparator;

}
