#pragma once
// Fontconfig keeps font patterns until exit in ways LeakSanitizer cannot follow. Defines the
// sanitizer's hook: include this header in exactly one file of a benchmark program.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
