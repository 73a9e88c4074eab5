#include "QNFramework/System/LayoutDescriptor.h"

namespace QN {

RCPtr<LLayoutDescriptor> LLayoutDescriptor::Create()
{
    return RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
}

RCPtr<LLayoutDescriptor> LLayoutDescriptor::Copy() const
{
    return RCPtr<LLayoutDescriptor>(new LLayoutDescriptor(*this));
}

ConstRCPtr<LRefCountedObject> LLayoutDescriptor::CreateCopy() const
{
    return Copy();
}

}
