/*
 * Throws once, from the caller's run loop, as soon as the file named by QN_TEST_RUN_LOOP_FAULT can
 * be opened for reading.
 */
#include "QNFramework/ControlBase/TestHooks/RunLoopFault.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace QN {

void RaiseTestRunLoopFault()
{
    // The run loop is on the UI thread only.
    static const char* trigger = std::getenv("QN_TEST_RUN_LOOP_FAULT");
    if (!trigger)
        return;
    std::FILE* file = std::fopen(trigger, "rb");
    if (!file)
        return;
    std::fclose(file);
    // Cleared before the throw, so every later call returns at the null check and the fault never
    // fires twice.
    trigger = nullptr;
    throw std::runtime_error("QN_TEST_RUN_LOOP_FAULT: the run loop ends here");
}

}
