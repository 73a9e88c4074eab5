#pragma once
// The process's command line as one text, the way the option grammar reads it: the arguments
// joined with blanks, a value holding a blank put in double quotes.
#include <string>

#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// "-NAME=a b" becomes -NAME="a b" (a value quoted already stays); any other argument with a
// blank is quoted whole. An argument that the grammar would not read back exactly as given (a
// double quote it would take for a quoting one, bytes that are not UTF-8) is refused: the
// answer is false and `reason` says which argument and why. The program's own path is only a
// label and is never refused.
bool JoinCommandLine(int argc, const char* const* argv, WString& joined, std::string& reason);

// The user's language as a Windows language id (from LC_ALL, LC_MESSAGES or LANG; English
// when unknown).
int GetUserDefaultLanguageId();

// Set once by the program's entry; empty before.
void SetProcessCommandLine(const WString& commandLine);
WString GetProcessCommandLine();

}
