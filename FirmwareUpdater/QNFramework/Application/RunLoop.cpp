/*
 * Handles each batch of events and paints, then runs idle passes while they are wanted and nothing
 * waits, paints again after any pass, and sleeps only when nothing is queued. Activity resets the
 * count to 0 and wants idle again; Nothing and Passive change neither.
 */
#include "QNFramework/Application/RunLoop.h"

namespace QN {

void RunEventLoop(IRunLoopEvents& events, const std::function<bool(long count)>& onIdle)
{
    bool idleWanted = true;
    long count = 0;
    for (;;) {
        switch (events.Drain()) {
        case IRunLoopEvents::Drained::Quit:
            return;
        case IRunLoopEvents::Drained::Activity:
            idleWanted = true;
            count = 0;
            break;
        case IRunLoopEvents::Drained::Nothing:
        case IRunLoopEvents::Drained::Passive:
            break;
        }
        events.PaintPending();
        bool idled = false;
        // An idle period that an event interrupts goes on with its count after a passive one.
        while (idleWanted && !events.HasPending()) {
            idleWanted = onIdle(count++);
            idled = true;
        }
        if (idled)
            events.PaintPending();
        // An event that arrived during the idle passes skips the sleep, so the next Drain handles
        // it at once.
        if (!events.HasPending())
            events.Wait();
    }
}

}
