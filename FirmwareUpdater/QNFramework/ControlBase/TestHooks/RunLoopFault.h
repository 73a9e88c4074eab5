#pragma once
// The run loop's fault for black-box tests: with QN_TEST_RUN_LOOP_FAULT naming a file, the main
// window's run loop throws at its first idle pass after that file exists, so a test sees what an
// error that ends the loop does to the process: its line, its exit code, a transfer it stopped.
namespace QN {

// Cheap when the variable is unset: one test of a flag read once per process. Throws once.
void RaiseTestRunLoopFault();

}
