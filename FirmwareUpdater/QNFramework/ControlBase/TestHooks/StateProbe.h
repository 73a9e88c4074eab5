#pragma once
// The test state snapshot: with QN_TEST_STATE_FILE set, the main window's control tree (name
// path, shown through every ancestor, text) is written to that file after each paint that found
// it changed, so black-box tests can wait for a display state instead of guessing from pixels.
namespace QN {

class LRootWindow;

// Cheap when the variable is unset: one test of a flag read once per process.
void WriteTestStateSnapshot(const LRootWindow& rootWindow);

}
