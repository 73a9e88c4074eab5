#include "QNFramework/Runtime/FrameworkGlobals.h"

namespace QN {

FrameworkGlobals& GetFrameworkGlobals()
{
    // Never destroyed: objects torn down at exit may still look here.
    static FrameworkGlobals* globals = new FrameworkGlobals;
    return *globals;
}

}
