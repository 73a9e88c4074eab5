#include "QNFramework/Application/ProgramGlobals.h"

namespace QN {

// The application instance itself is defined with the program's application class (UI/UpdaterApp.cpp).

const WString kWordSeparator = L" ";
const WString kLineSeparator = L"\n";

}
