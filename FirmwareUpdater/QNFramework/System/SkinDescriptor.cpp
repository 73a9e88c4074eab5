/*
 * Creates a skin descriptor that holds only a name; every other field keeps the unset default
 * declared with it.
 */
#include "QNFramework/System/SkinDescriptor.h"

namespace QN {

RCPtr<LSkinDescriptor> LSkinDescriptor::Create(const WString& name)
{
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor);
    skin->name = name;
    return skin;
}

}
