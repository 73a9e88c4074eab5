#pragma once
// The value controls' part of the controls benchmark. `allocations` reads the program's count of
// C++ allocations (the counter lives in the one file that replaces operator new).
void RunValueControlBenches(int count, long (*allocations)());
