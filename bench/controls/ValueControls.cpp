// The value controls' hot paths, measured without a window: one slider drag move (projection,
// placement, "NID_VALUE_CHANGE"), one knob drag move, and one numeric up/down validation round.
#include "ValueControls.h"

#include <chrono>
#include <cstdio>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Knob.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/NumericUpDown.h"
#include "QNFramework/Controls/Slider.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Graphics/Font.h"

using namespace QN;

namespace {

// What the controls ask of an application: a factory for the slider's cloned thumb, and nothing else.
class BenchServices final : public IControlServices {
public:
    RCPtr<LControlFactory> GetControlFactory() override { return factory; }
    RCPtr<LFont> GetDefaultFont() override { return nullptr; }
    int LoadCursor(const WString&) override { return 0; }
    RCPtr<LRootWindow> GetMainRootWindow() override { return nullptr; }
    RectT<int> GetWorkArea() override { return {0, 0, 1024, 768}; }
    PointT<int> GetCursorPos() override { return {}; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return nullptr; }

    RCPtr<LControlFactory> factory = LControlFactory::Create(L"bench");
};

RCPtr<LControlDescriptor> Describe(const wchar_t* name, double x, double y, double width, double height,
                                   LControlCreateFunction create, LControlDescriptor* parent = nullptr)
{
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
    layout->xPosition.abs = x;
    layout->yPosition.abs = y;
    layout->xSize = {SizeKind::Self, WString(), 0, width};
    layout->ySize = {SizeKind::Self, WString(), 0, height};
    RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(L"Bench", name, parent);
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

// A knob held in a left drag, as the pointer machinery would leave it.
class DraggedKnob final : public LKnob {
public:
    using LKnob::LKnob;
    void HoldLeftDrag() { mButtons.leftDrag = true; }
};

struct Timing {
    double msPer = 0;
    double allocationsPer = 0;
};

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

void RunValueControlBenches(int count, long (*allocations)())
{
    BenchServices services;
    SetControlServices(&services);
    {
        const RCPtr<LControlDescriptor> track = Describe(L"slider", 0, 0, 200, 20, &CreateStockControl<LSlider>);
        Describe(L"thumbStart", 0, 0, 10, 10, &CreateStockControl<LButton>, track.Get());
        Describe(L"thumbEnd", 180, 0, 10, 10, &CreateStockControl<LButton>, track.Get());
        const RCPtr<LSlider> slider = Make<LSlider>(track);
        const RCPtr<LNotificationDistributor> thumb(slider->GetThumb().Get());
        slider->Receive(thumb, LNotification::Create(L"NID_LEFT_DRAG_CONDITION_CHANGE",
                                                     LConditionsParam::Create(0, CONDITION_LEFT_DRAG, {0, 0})));
        const Timing move = Measure(count, allocations, [&](int i) {
            slider->Receive(thumb, LNotification::Create(kNidMouseMove,
                                                         LPointWithModifiersParam::Create({i % 170 + 1, 3}, 0, 0)));
        });
        std::printf("value controls: slider drag move %.4f ms (target < 0.05), %.2f allocations\n", move.msPer,
                    move.allocationsPer);
        slider->Close();
    }
    {
        const RCPtr<LControlDescriptor> described = Describe(L"knob", 0, 0, 40, 40, &CreateStockControl<DraggedKnob>);
        // No frame looks here: the range is given, as a skin without frames must.
        described->SetCreateParams(LStringTable::Create({{L"LINEAR_GESTURE_FULL_RANGE", L"128"}}));
        const RCPtr<DraggedKnob> knob = Make<DraggedKnob>(described);
        knob->HoldLeftDrag();
        const Timing move = Measure(count, allocations, [&](int i) {
            knob->OnMouseMoveHook(LPointWithModifiersParam::Create({i % 2 == 0 ? 10 : 0, 0}, 0, 0));
        });
        std::printf("value controls: knob drag move %.4f ms (target < 0.05), %.2f allocations\n", move.msPer,
                    move.allocationsPer);
        knob->Close();
    }
    {
        const RCPtr<LControlDescriptor> described = Describe(L"field", 0, 0, 80, 20, &CreateStockControl<LNumericUpDown>);
        Describe(L"textBox", 0, 0, 60, 20, &CreateStockControl<LLabel>, described.Get());
        const RCPtr<LNumericUpDown> field = Make<LNumericUpDown>(described);
        field->SetValueMapping(0, 100, 0);
        const wchar_t* texts[] = {L"42", L"nan", L"1e999", L"7.0", L"-3"};
        const Timing round = Measure(count, allocations, [&](int i) {
            WString proposed(texts[i % 5]);
            bool valid = true;
            field->ValidateProposedText(proposed, valid);
        });
        std::printf("value controls: numeric validation round %.4f ms (target < 0.1)\n", round.msPer);
        field->Close();
    }
    SetControlServices(nullptr);
}
