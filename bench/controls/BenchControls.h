#pragma once
// What the controls benchmarks share: the services the controls ask of an application, controls
// described and made in code without a window, and a timed round of steps.
#include <chrono>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace BenchControls {

using namespace QN;

// A factory (for the slider's cloned thumb) and, for the text controls, a default font.
class BenchServices final : public IControlServices {
public:
    RCPtr<LControlFactory> GetControlFactory() override { return factory; }
    RCPtr<LFont> GetDefaultFont() override { return font; }
    int LoadCursor(const WString&) override { return 0; }
    RCPtr<LRootWindow> GetMainRootWindow() override { return nullptr; }
    RectT<int> GetWorkArea() override { return {0, 0, 1024, 768}; }
    PointT<int> GetCursorPos() override { return {}; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return nullptr; }

    RCPtr<LControlFactory> factory = LControlFactory::Create(L"bench");
    RCPtr<LFont> font;
};

inline RCPtr<LControlDescriptor> Describe(const wchar_t* name, double x, double y, double width, double height,
                                          LControlCreateFunction create, LControlDescriptor* parent = nullptr,
                                          const wchar_t* className = L"Bench")
{
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
    layout->xPosition.abs = x;
    layout->yPosition.abs = y;
    layout->xSize = {SizeKind::Self, WString(), 0, width};
    layout->ySize = {SizeKind::Self, WString(), 0, height};
    RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(className, name, parent);
    descriptor->SetLayout(layout);
    descriptor->SetCreateFunction(create);
    if (parent)
        parent->GetChildren().AddItem(descriptor);
    return descriptor;
}

template <class T>
RCPtr<T> Make(const RCPtr<LControlDescriptor>& descriptor)
{
    RCPtr<LControl> made;
    CreateControl(nullptr, made, nullptr, descriptor);
    return RCPtr<T>::DynamicCast(made);
}

struct Timing {
    double msPer = 0;
    double allocationsPer = 0;
};

// `count` steps after 100 to warm up: milliseconds and C++ allocations per step.
template <class Step>
Timing Measure(int count, long (*allocations)(), Step&& step)
{
    for (int i = 0; i < 100; ++i)
        step(i);
    const long before = allocations();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        step(i);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {ms / count, double(allocations() - before) / count};
}

}
