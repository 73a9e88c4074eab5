#include "QNFramework/Application/ProgramGlobals.h"

namespace QN {

// The application instance itself is defined with its class (MFCFrameworkApp.cpp).

const WString kWordSeparator = L" ";
const WString kLineSeparator = L"\n";

}
