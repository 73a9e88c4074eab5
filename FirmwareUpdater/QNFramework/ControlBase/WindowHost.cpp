/*
 * Stores the installed window host in one global pointer, without taking ownership.
 */
#include "QNFramework/ControlBase/WindowHost.h"

namespace QN {
namespace {

IWindowHost* gHost = nullptr;

} // namespace

void SetWindowHost(IWindowHost* host)
{
    gHost = host;
}

IWindowHost* GetWindowHost()
{
    return gHost;
}

}
