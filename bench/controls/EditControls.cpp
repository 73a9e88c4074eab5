// The editing controls' hot paths, measured without a window: a text box's Shift+arrow over a
// 200-character text (each caret move measures the text before the caret), typing a character
// and taking it back there, and a combo box's text finding its item among 200. Each is one key or
// one typed text: well within a frame, so the budget is a millisecond.
#include "EditControls.h"

#include <cstdio>
#include <vector>

#include "BenchControls.h"
#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/Controls/ComboBox.h"
#include "QNFramework/Controls/ListBox.h"
#include "QNFramework/Controls/TextBox.h"

using namespace QN;
using namespace BenchControls;

namespace {

constexpr int kTextLength = 200;
constexpr int kItems = 200;

RCPtr<LKeyParam> KeyDown(int virtualKey, std::uint32_t modifiers = 0)
{
    KeyCode key;
    key.code = KeyCode::kKeyDown | (std::uint32_t(virtualKey) << 16) | modifiers;
    return LKeyParam::Create(key, 0);
}

}

void RunEditControlBenches(int count, long (*allocations)(), const RCPtr<LMeasurementRenderer>& measurer)
{
    SetDefaultMeasurementRenderer(measurer);
    BenchServices services;
    SetControlServices(&services);
    {
        const RCPtr<LTextBox> box = Make<LTextBox>(Describe(L"box", 0, 0, 300, 20, &CreateStockControl<LTextBox>));
        box->SetFont(L"DejaVu Sans", 12, 0, false);
        WString text;
        for (int i = 0; i < kTextLength; ++i)
            text += (i % 6 == 5) ? L" " : L"w";
        box->SetEditText(text, false);
        box->SetCaretPosition(150, false);
        const RCPtr<LKeyParam> left = KeyDown(0x25, KeyCode::kShift);
        const RCPtr<LKeyParam> right = KeyDown(0x27, KeyCode::kShift);
        const Timing caret = Measure(count, allocations, [&](int i) { box->OnKeyHook(i % 2 == 0 ? left : right); });
        std::printf("edit controls: text box Shift+arrow at 150 of %d characters %.4f ms (target < 1), "
                    "%.2f allocations\n",
                    kTextLength, caret.msPer, caret.allocationsPer);
        const RCPtr<LKeyParam> typed = LKeyParam::Create(KeyCode::FromCharacter(L'x', 0), 0);
        const RCPtr<LKeyParam> backspace = KeyDown(0x08);
        const Timing typing = Measure(count, allocations, [&](int i) { box->OnKeyHook(i % 2 == 0 ? typed : backspace); });
        std::printf("edit controls: text box typing and Backspace at 150 %.4f ms (target < 1), %.2f allocations\n",
                    typing.msPer, typing.allocationsPer);
        box->Close();
    }
    {
        const RCPtr<LControlDescriptor> described = Describe(L"combo", 0, 0, 100, 20, &CreateStockControl<LComboBox>);
        Describe(L"listBox", 0, 20, 100, 100, &CreateStockControl<LListBox>, described.Get());
        const RCPtr<LComboBox> combo = Make<LComboBox>(described);
        if (!combo || !combo->GetListBox()) {
            std::printf("edit controls: no combo box\n");
        } else {
            std::vector<WString> texts;
            for (int i = 0; i < kItems; ++i) {
                texts.push_back(WString::Format(L"item %d", i));
                combo->GetListBox()->InsertItem(i, LListBox::MakeTextData(texts.back()));
            }
            // Upper case: the match ignores A-Z case and writes the item's own text back.
            for (WString& text : texts)
                text = text.ToUpper();
            const Timing match = Measure(count, allocations, [&](int i) { combo->ChangeText(texts[size_t(i * 37 % kItems)]); });
            std::printf("edit controls: combo box text to its item among %d %.4f ms (target < 1), %.2f allocations\n",
                        kItems, match.msPer, match.allocationsPer);
            combo->Close();
        }
    }
    SetControlServices(nullptr);
    SetDefaultMeasurementRenderer(nullptr);
}
