#pragma once
// The process's command line as one text, the way the option grammar reads it: the arguments
// joined with blanks, and a value holding a blank put in double quotes.
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// "-NAME=a b" becomes -NAME="a b" (a value quoted already stays); any other argument with a
// blank is quoted whole.
WString JoinCommandLine(int argc, const char* const* argv);

// Set once by the program's entry; empty before.
void SetProcessCommandLine(const WString& commandLine);
WString GetProcessCommandLine();

}
