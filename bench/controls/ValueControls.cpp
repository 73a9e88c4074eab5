// The value controls' hot paths, measured without a window: one slider drag move (projection,
// placement, "NID_VALUE_CHANGE"), one knob drag move, and one numeric up/down validation round.
#include "ValueControls.h"

#include <cstdio>

#include "BenchControls.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/Knob.h"
#include "QNFramework/Controls/Label.h"
#include "QNFramework/Controls/NumericUpDown.h"
#include "QNFramework/Controls/Slider.h"
#include "QNFramework/System/StringTable.h"

using namespace QN;
using namespace BenchControls;

namespace {

// A knob held in a left drag, as the pointer machinery would leave it.
class DraggedKnob final : public LKnob {
public:
    using LKnob::LKnob;
    void HoldLeftDrag() { mButtons.leftDrag = true; }
};

}

void RunValueControlBenches(int count, long (*allocations)())
{
    // `services` lives on this stack frame and only its address is installed, so it must be
    // uninstalled before the function returns or the global would point at a destroyed object.
    BenchServices services;
    SetControlServices(&services);
    {
        const RCPtr<LControlDescriptor> track = Describe(L"slider", 0, 0, 200, 20, &CreateStockControl<LSlider>);
        // Both buttons are described as children of the track descriptor, so the one `Make` call
        // builds them together with the slider.
        Describe(L"thumbStart", 0, 0, 10, 10, &CreateStockControl<LButton>, track.Get());
        Describe(L"thumbEnd", 180, 0, 10, 10, &CreateStockControl<LButton>, track.Get());
        const RCPtr<LSlider> slider = Make<LSlider>(track);
        // The thumb is passed as the distributor so the slider takes each notification as coming
        // from its own thumb.
        const RCPtr<LNotificationDistributor> thumb(slider->GetThumb().Get());
        // Sent once before timing, so every measured move arrives after the left-drag condition
        // has been reported.
        slider->Receive(thumb, LNotification::Create(L"NID_LEFT_DRAG_CONDITION_CHANGE",
                                                     LConditionsParam::Create(0, CONDITION_LEFT_DRAG, {0, 0})));
        const Timing move = Measure(count, allocations, [&](int i) {
            // x runs 1 to 170 and wraps: i = 0 gives 1, i = 169 gives 170, i = 170 gives 1 again.
            // Each step also creates a notification and a parameter, and those allocations fall
            // inside the count.
            slider->Receive(thumb, LNotification::Create(kNidMouseMove,
                                                         LPointWithModifiersParam::Create({i % 170 + 1, 3}, 0, 0)));
        });
        std::printf("value controls: slider drag move %.4f ms (target < 0.05), %.2f allocations\n", move.msPer,
                    move.allocationsPer);
        slider->Close();
    }
    {
        // The create function builds a `DraggedKnob`, so the `DynamicCast` inside `Make` yields a
        // non-null pointer with `HoldLeftDrag` available.
        const RCPtr<LControlDescriptor> described = Describe(L"knob", 0, 0, 40, 40, &CreateStockControl<DraggedKnob>);
        // No frame looks here: the range is given, as a skin without frames must.
        described->SetCreateParams(LStringTable::Create({{L"LINEAR_GESTURE_FULL_RANGE", L"128"}}));
        const RCPtr<DraggedKnob> knob = Make<DraggedKnob>(described);
        knob->HoldLeftDrag();
        const Timing move = Measure(count, allocations, [&](int i) {
            // x alternates between 10 and 0, so every move is 10 pixels from the last, in
            // alternating directions.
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
            // `proposed` and `valid` are made anew each step, so every round starts from the same
            // input whatever the previous round did to them.
            WString proposed(texts[i % 5]);
            bool valid = true;
            field->ValidateProposedText(proposed, valid);
        });
        // Allocations are counted by `Measure` but not printed for this round.
        std::printf("value controls: numeric validation round %.4f ms (target < 0.1)\n", round.msPer);
        field->Close();
    }
    // Uninstalled before `services` leaves scope.
    SetControlServices(nullptr);
}
