// The text box: typing over a selection, the filter, the key table, the word moves, the edit
// commands and the clipboard, validation on Enter and its order of reports, the context menu,
// the prompt and selection looks, the caret's place, blink and colour, and the mouse.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "ControlsTestHarness.h"
#include "QNFramework/ControlBase/Clipboard.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/CursorNames.h"
#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/TextBox.h"
#include "QNFramework/System/MenuDescriptor.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace ControlsTest {
namespace {

// 100 x 20 at (10, 10): the text area starts 4 px in, 92 px wide; 7 px characters, 12 px lines
// centred, so the first line's top is 4.
const char* kBoxes = R"(
    <SubControl Class="Framework.TextBox" Name="box" XPositionAbs="10" YPositionAbs="10" XSizeAbs="100" YSizeAbs="20">
      <Skin Name="box" LookList="Test.Button"/>
    </SubControl>
    <SubControl Class="Framework.TextBox" Name="prompted" XPositionAbs="10" YPositionAbs="40" XSizeAbs="100" YSizeAbs="20">
      <Skin Name="prompted" LookList="Test.Button"/>
    </SubControl>
    <SubControl Class="Framework.Button" Name="other" XPositionAbs="10" YPositionAbs="80" XSizeAbs="50" YSizeAbs="20">
      <Skin Name="other" LookList="Test.Button"/>
    </SubControl>)";

// Char builds a character parameter through KeyCode::FromCharacter, which is the path that inserts
// text. The tests use KeyDown for navigation keys and Char for typed characters.
RCPtr<LKeyParam> Char(wchar_t ch)
{
    return LKeyParam::Create(KeyCode::FromCharacter(std::uint32_t(ch), 0), 0);
}

// Answers the box's reports as a test tells it, and keeps their order.
class Validator final : public LNotificationReceiver {
public:
    // Every report id is recorded in arrival order. Only the validating report is answered: its
    // validity is set from `accept`, and when `replacement` is non-null it becomes the proposed
    // text. An empty string such as L"" is non-null, so it still replaces the text.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        ids.push_back(notification->nid);
        if (WString(notification->nid) == WString(kNidTextBoxValidating))
            if (RCPtr<LTextValidationParams> params = notification->GetDataAs<LTextValidationParams>()) {
                params->valid = accept;
                if (replacement)
                    params->proposedText = replacement;
            }
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }

    bool accept = true;
    // Null leaves the proposed text as the box sent it.
    const wchar_t* replacement = nullptr;
    std::vector<std::wstring> ids;
};

class TextBox : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kBoxes);
    }

    // The check uses EXPECT rather than ASSERT so the helper can still return a null box. Callers
    // ASSERT on the result.
    RCPtr<LTextBox> Make(const wchar_t* text, const wchar_t* name = L"box")
    {
        RCPtr<LTextBox> box = CreateAs<LTextBox>(name);
        EXPECT_TRUE(box) << "no text box";
        if (box)
            box->SetEditText(text, true);
        return box;
    }

    RCPtr<Validator> Watch(const RCPtr<LTextBox>& box)
    {
        RCPtr<Validator> validator(new Validator);
        for (const wchar_t* nid : {kNidTextBoxTextChange, kNidTextBoxValidating, kNidTextBoxValidated})
            box->AddClient(RCPtr<LNotificationReceiver>(validator.Get()), nid);
        return validator;
    }

    WString ClipboardText()
    {
        const RCPtr<LClipboard> clipboard = GetControlServices().GetClipboard();
        const RCPtr<LTaggableObject> data = clipboard ? clipboard->GetData() : RCPtr<LTaggableObject>();
        const auto* text = dynamic_cast<const LWrappedString*>(data.Get());
        return text ? text->GetValue() : WString(L"<none>");
    }

    void PutOnClipboard(const wchar_t* text)
    {
        // Without a desktop the clipboard still keeps the object for this program.
        GetControlServices().GetClipboard()->SetData(LWrappedString::Create(text));
    }
};

// Selects [from, to) by Shift+Right from `from`.
void Select(const RCPtr<LTextBox>& box, int from, int to)
{
    // Clearing the selection and placing the caret without extending puts the anchor at `from`.
    // Each Shift+Right (0x27) then extends by one, so Select(box, 1, 3) on "abcd" selects "bc".
    box->ClearSelection();
    box->SetCaretPosition(from, false);
    for (int i = from; i < to; ++i)
        box->OnKeyHook(KeyDown(0x27, KeyCode::kShift));
}

TEST_F(TextBox, TypingReplacesTheSelectionAndHonoursTheFilter)
{
    RCPtr<LTextBox> box = Make(L"abcd");
    ASSERT_TRUE(box);
    Select(box, 1, 3);
    ASSERT_EQ(box->GetSelectionLength(), 2);
    // Typing 'a' over [1, 3) of "abcd" replaces "bc" and gives "a" + "a" + "d" = "aad". The caret
    // goes after the typed character, at 2, and the selection collapses.
    EXPECT_EQ(box->OnKeyHook(Char(L'a')), S_OK);
    EXPECT_EQ(box->GetText(), WString(L"aad"));
    EXPECT_EQ(box->GetCaret(), 2);
    EXPECT_EQ(box->GetSelectionLength(), 0);

    // Each case gives a filter string, whether the filter lists the characters to accept (true) or
    // to refuse (false), the typed character, the expected result and the text after. A result of
    // 1 leaves the key to others (the tab and the control character). A character the filter drops
    // is still handled (S_OK). With accepts false, '5' is refused and 'x' passes.
    const struct {
        const wchar_t* filter;
        bool accepts;
        wchar_t typed;
        QNRESULT result;
        const wchar_t* after;
    } cases[] = {
        {L"", true, L'\u00e9', S_OK, L"\u00e9"},  // printable in the process's locale
        {L"", true, L'\t', 1, L""},
        {L"", true, wchar_t(1), 1, L""},            // a control character
        {L"0123456789", true, L'x', S_OK, L""},     // dropped, but handled
        {L"0123456789", true, L'5', S_OK, L"5"},
        {L"0123456789", false, L'5', S_OK, L""},
        {L"0123456789", false, L'x', S_OK, L"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter '" << ToUtf8(c.filter) << "' accepts " << c.accepts << " typed "
                                        << int(c.typed));
        // Each case starts from an empty box, so `after` is either the typed character alone or
        // nothing.
        box->SetEditText(L"", true);
        box->SetCharacterFilter(c.filter, c.accepts);
        EXPECT_EQ(box->OnKeyHook(Char(c.typed)), c.result);
        EXPECT_EQ(box->GetText(), WString(c.after));
    }
}

// Typing the very character that is selected gives the same text: nothing is announced, and
// the caret still goes after the typed character.
TEST_F(TextBox, TypingOverTheSameCharacterMovesTheCaretOn)
{
    RCPtr<LTextBox> box = Make(L"abc");
    ASSERT_TRUE(box);
    Select(box, 1, 2);
    RCPtr<Validator> log = Watch(box);
    // Typing 'b' over the selected 'b' leaves the text as it was, so no text-change report is
    // sent. Because nothing is validated either, the log stays empty.
    box->OnKeyHook(Char(L'b'));
    EXPECT_EQ(box->GetText(), WString(L"abc"));
    EXPECT_EQ(box->GetCaret(), 2);
    EXPECT_EQ(box->GetSelectionLength(), 0);
    EXPECT_TRUE(log->ids.empty());
}

TEST_F(TextBox, TheKeyTableMovesSelectsAndDeletes)
{
    RCPtr<LTextBox> box = Make(L"abcdef");
    ASSERT_TRUE(box);
    const std::uint32_t shift = KeyCode::kShift, ctrl = KeyCode::kCtrl;
    // A step is one key with its modifiers, the expected result, and the state after it: caret,
    // selection start and length, anchor, and text. The case names tie the codes to keys:
    // 0x25/0x27 Left/Right, 0x24/0x23 Home/End, 0x26/0x28 Up/Down, 0x08 Backspace, 0x2E Delete,
    // 0x20 space.
    struct Step {
        int key;
        std::uint32_t modifiers;
        QNRESULT result;
        int caret, start, length, anchor;
        const wchar_t* text;
    };
    // Worked rows from the cases. Ctrl+Right in "ab  cd" goes 0 → 4 (past the spaces to "cd") → 6.
    // From 3 of "abcdef", Backspace removes 'c' (caret 2), then Shift+Delete also removes the
    // character before the caret, leaving "adef" with caret 1. With anchor 4, Ctrl+Shift+Left
    // selects [0, 4), and two Ctrl+Shift+Right presses empty the selection and then select [4, 6).
    const struct {
        const char* name;
        const wchar_t* text;
        int caret;
        std::vector<Step> steps;
    } cases[] = {
        {"Shift+Left twice, then Shift+Right", L"abcdef", 3,
         {{0x25, shift, S_OK, 2, 2, 1, 3, L"abcdef"},
          {0x25, shift, S_OK, 1, 1, 2, 3, L"abcdef"},
          {0x27, shift, S_OK, 2, 2, 1, 3, L"abcdef"}}},
        {"Shift+Home", L"abcdef", 4, {{0x24, shift, S_OK, 0, 0, 4, 4, L"abcdef"}}},
        {"Left and Right clear and move", L"abcdef", 4,
         {{0x25, 0, S_OK, 3, 3, 0, 3, L"abcdef"}, {0x27, 0, S_OK, 4, 4, 0, 4, L"abcdef"}}},
        {"Home and End", L"abcdef", 2, {{0x23, 0, S_OK, 6, 6, 0, 6, L"abcdef"}, {0x24, 0, S_OK, 0, 0, 0, 0, L"abcdef"}}},
        {"Ctrl+Right over words", L"ab  cd", 0,
         {{0x27, ctrl, S_OK, 4, 4, 0, 4, L"ab  cd"}, {0x27, ctrl, S_OK, 6, 6, 0, 6, L"ab  cd"}}},
        {"Ctrl+Right from the spaces", L"ab  cd", 2, {{0x27, ctrl, S_OK, 6, 6, 0, 6, L"ab  cd"}}},
        {"Ctrl+Left over words", L"ab  cd", 6,
         {{0x25, ctrl, S_OK, 4, 4, 0, 4, L"ab  cd"}, {0x25, ctrl, S_OK, 0, 0, 0, 0, L"ab  cd"}}},
        {"Ctrl+Shift+Left, then Ctrl+Shift+Right back past the anchor", L"ab  cd", 4,
         {{0x25, ctrl | shift, S_OK, 0, 0, 4, 4, L"ab  cd"}, {0x27, ctrl | shift, S_OK, 4, 4, 0, 4, L"ab  cd"},
          {0x27, ctrl | shift, S_OK, 6, 4, 2, 4, L"ab  cd"}}},
        {"Backspace and Shift+Delete", L"abcdef", 3,
         {{0x08, 0, S_OK, 2, 2, 0, 2, L"abdef"}, {0x2E, shift, S_OK, 1, 1, 0, 1, L"adef"}}},
        {"Backspace at the start", L"abcdef", 0, {{0x08, 0, S_OK, 0, 0, 0, 0, L"abcdef"}}},
        {"Delete", L"abcdef", 0, {{0x2E, 0, S_OK, 0, 0, 0, 0, L"bcdef"}}},
        {"Delete at the end", L"abcdef", 6, {{0x2E, 0, S_OK, 6, 6, 0, 6, L"abcdef"}}},
        {"Ctrl+Delete to the end", L"abcdef", 2, {{0x2E, ctrl, S_OK, 2, 2, 0, 2, L"ab"}}},
        {"Backspace takes the selection", L"abcdef", 4,
         {{0x25, shift, S_OK, 3, 3, 1, 4, L"abcdef"}, {0x25, shift, S_OK, 2, 2, 2, 4, L"abcdef"},
          {0x08, 0, S_OK, 2, 2, 0, 2, L"abef"}}},
        {"Up and Down are left to others", L"abcdef", 2,
         {{0x26, 0, 1, 2, 2, 0, 2, L"abcdef"}, {0x28, shift, 1, 2, 2, 0, 2, L"abcdef"},
          {0x26, ctrl | shift, 1, 2, 2, 0, 2, L"abcdef"}}},
        {"a letter, digit or space key without modifiers waits for its character", L"abcdef", 2,
         {{'A', 0, S_OK, 2, 2, 0, 2, L"abcdef"}, {'Z', 0, S_OK, 2, 2, 0, 2, L"abcdef"},
          {'0', 0, S_OK, 2, 2, 0, 2, L"abcdef"}, {'9', 0, S_OK, 2, 2, 0, 2, L"abcdef"},
          {0x20, 0, S_OK, 2, 2, 0, 2, L"abcdef"}, {'A', ctrl, 1, 2, 2, 0, 2, L"abcdef"},
          {0x70, 0, 1, 2, 2, 0, 2, L"abcdef"}}},
    };
    // Each case resets the text and clears the selection before placing the caret, so the anchor
    // starts at the caret and every step's expected anchor is absolute.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetEditText(c.text, true);
        box->ClearSelection();
        box->SetCaretPosition(c.caret, false);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "key " << step.key << " modifiers " << std::hex << step.modifiers);
            EXPECT_EQ(box->OnKeyHook(KeyDown(step.key, step.modifiers)), step.result);
            EXPECT_EQ(box->GetCaret(), step.caret);
            EXPECT_EQ(box->GetSelectionStart(), step.start);
            EXPECT_EQ(box->GetSelectionLength(), step.length);
            EXPECT_EQ(box->GetAnchor(), step.anchor);
            EXPECT_EQ(box->GetText(), WString(step.text));
        }
    }
    // With Up and Down kept, the box takes those keys (S_OK) where the table had them return 1.
    // The setting is turned off again right after.
    box->SetKeepUpAndDownKeys(true);
    EXPECT_EQ(box->OnKeyHook(KeyDown(0x26)), S_OK) << "a box that keeps Up and Down takes them";
    EXPECT_EQ(box->OnKeyHook(KeyDown(0x28, ctrl | shift)), S_OK);
    box->SetKeepUpAndDownKeys(false);
    // A release is built by clearing the kKeyDown bit from a Left key-down's code. The box takes
    // the release, and only the result is checked.
    KeyCode release = KeyDown(0x25)->keyCode;
    release.code &= ~KeyCode::kKeyDown;
    EXPECT_EQ(box->OnKeyHook(LKeyParam::Create(release, 0)), S_OK) << "releases are taken";
    // The text here is "abcdef" from the last case, so 99 lies past its end and -1 lies before its
    // start. Both are refused with E_INVALIDARG.
    EXPECT_EQ(box->SetCaretPosition(99, false), E_INVALIDARG);
    EXPECT_EQ(box->SetCaretPosition(-1, false), E_INVALIDARG);
}

// Every caret key with and without Shift, from wherever the caret was left: a plain key moves
// the caret and collapses the selection there; with Shift the selection runs from where the
// caret stood to where it lands, and a second Shift key extends from that same anchor. Guards
// against an anchor left at 0 while the caret moved on (past the end, after a validator's
// rewrite), which made Shift+Home select nothing and Shift+End select from the start.
TEST_F(TextBox, EveryCaretKeyMovesFromWhereTheCaretWasLeft)
{
    RCPtr<LTextBox> box = Make(L"");
    ASSERT_TRUE(box);
    RCPtr<Validator> validator = Watch(box);
    // The validator proposes "abc def" whenever it is asked. Only the "validator's rewrite" case
    // calls Validate, and there it turns "abc defgh" into "abc def".
    validator->replacement = L"abc def";
    const std::uint32_t shift = KeyCode::kShift, ctrl = KeyCode::kCtrl;
    const struct {
        int key;
        std::uint32_t modifiers;
    } keys[] = {{0x25, 0}, {0x27, 0}, {0x25, ctrl}, {0x27, ctrl}, {0x24, 0}, {0x23, 0}};
    const struct {
        const char* name;
        std::function<void()> setUp;
        int caret;
        // Each target is where a key lands in "abc def" from the case's caret. From 5, for
        // example, Left goes to 4, Right to 6, Ctrl+Left to 4 (the start of "def"), Ctrl+Right to
        // 7 (the end), Home to 0 and End to 7.
        int targets[6];  // Left, Right, Ctrl+Left, Ctrl+Right, Home, End
    } cases[] = {
        {"the start", [&] { box->SetEditText(L"abc def", true); }, 0, {0, 1, 0, 4, 0, 7}},
        {"the middle",
         [&] {
             box->SetEditText(L"abc def", true);
             box->SetCaretPosition(5, false);
         },
         5, {4, 6, 4, 7, 0, 7}},
        {"the end, reached by Right past it",
         [&] {
             box->SetEditText(L"abc def", true);
             // Nine Right presses on a 7-character text: the two presses past the end must leave
             // both the caret and the anchor at 7.
             for (int i = 0; i < 9; ++i)
                 box->OnKeyHook(KeyDown(0x27));
         },
         7, {6, 7, 4, 7, 0, 7}},
        {"a validator's rewrite",
         [&] {
             box->SetEditText(L"abc defgh", true);
             // The caret stands at 5 before the rewrite. The rewritten text, 7 characters long,
             // still contains 5, so the case expects the caret to stay there.
             box->SetCaretPosition(5, false);
             box->Validate();
         },
         5, {4, 6, 4, 7, 0, 7}},
        {"a paste over a selection",
         [&] {
             box->SetEditText(L"abX def", true);
             box->SetCaretPosition(2, false);
             // Shift+Right from 2 selects the 'X'. Pasting "c" over it restores "abc def" with the
             // caret after the pasted character, at 3. From 3, Ctrl+Left goes to 0 because 3 is
             // still inside "abc".
             box->OnKeyHook(KeyDown(0x27, shift));
             PutOnClipboard(L"c");
             box->PerformEdit(EditCommand::Paste);
         },
         3, {2, 4, 0, 7, 0, 7}},
        {"a click",
         [&] {
             box->SetEditText(L"abc def", true);
             // x = 4 + 7 * 5 = 39 is the text inset plus five 7 px characters: the boundary before
             // index 5.
             box->OnLeftMouseDown(LMouseButtonParam::Create(kMouseButtonLeft, {4 + 7 * 5, 10}, 0, false, 1, 0));
         },
         5, {4, 6, 4, 7, 0, 7}},
    };
    // Start and length follow from anchor and caret. For example, anchor 5 and caret 7 give start
    // 5 and length 2, and the reverse gives the same.
    auto expectSelection = [&](int anchor, int caret) {
        EXPECT_EQ(box->GetCaret(), caret);
        EXPECT_EQ(box->GetAnchor(), anchor);
        EXPECT_EQ(box->GetSelectionStart(), std::min(anchor, caret));
        EXPECT_EQ(box->GetSelectionLength(), std::abs(caret - anchor));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 6; ++k) {
            for (const bool withShift : {false, true}) {
                SCOPED_TRACE(testing::Message() << "key " << keys[k].key << " modifiers " << keys[k].modifiers
                                                << (withShift ? " with Shift" : ""));
                // The text is emptied before each setUp so that every key starts from the case's
                // own state, not from what the previous key left.
                box->SetEditText(L"", true);
                c.setUp();
                ASSERT_EQ(box->GetText(), WString(L"abc def"));
                expectSelection(c.caret, c.caret);
                EXPECT_EQ(box->OnKeyHook(KeyDown(keys[k].key, keys[k].modifiers | (withShift ? shift : 0))), S_OK);
                const int target = c.targets[k];
                // Without Shift, the anchor joins the caret at the target. With Shift, the anchor
                // stays where the caret stood before the key.
                expectSelection(withShift ? c.caret : target, target);
            }
        }
        // A second Shift key must extend from the same anchor. Shift+Right then Shift+Home selects
        // from the case's caret to 0, and Shift+Left then Shift+End selects from it to 7.
        for (const int second : {0x24, 0x23}) {
            SCOPED_TRACE(second == 0x24 ? "Shift+Right, then Shift+Home" : "Shift+Left, then Shift+End");
            box->SetEditText(L"", true);
            c.setUp();
            box->OnKeyHook(KeyDown(second == 0x24 ? 0x27 : 0x25, shift));
            box->OnKeyHook(KeyDown(second, shift));
            expectSelection(c.caret, second == 0x24 ? 0 : 7);
        }
    }
    // Shift+click extends from the anchor too; a plain click collapses there.
    box->SetEditText(L"abc def", true);
    box->SetCaretPosition(6, false);
    box->OnKeyHook(KeyDown(0x25, shift));
    // Shift+Left from 6 leaves the anchor at 6 and the caret at 5. The Shift+click at x = 11 (the
    // boundary before index 1) then extends from that anchor to 1.
    box->OnLeftMouseDown(LMouseButtonParam::Create(kMouseButtonLeft, {4 + 7 * 1, 10}, kModifierShift, false, 1, 0));
    expectSelection(6, 1);
}

// Whatever collapses a selection leaves caret and anchor both where the caret stood (at the
// text's end when a shorter text took that place away), in either direction of the selection.
// Guards against a collapse at the anchor or at either end of the range.
TEST_F(TextBox, ACollapsedSelectionCollapsesWhereTheCaretStands)
{
    RCPtr<LTextBox> box = Make(L"abcdef");
    ASSERT_TRUE(box);
    RCPtr<Validator> validator = Watch(box);
    // Rightwards the caret stands at 4 and leftwards at 2 before the collapse. The shorter text
    // "abc" pulls 4 back to its length 3, while 2 still fits.
    const struct {
        const char* name;
        std::function<void()> collapse;
        int afterRight, afterLeft;  // the caret after Shift+Right twice from 2, after Shift+Left twice from 4
    } cases[] = {
        {"ClearSelection", [&] { box->ClearSelection(); }, 4, 2},
        {"SelectRange(-1, 0)", [&] { box->SelectRange(-1, 0); }, 4, 2},
        {"a longer text", [&] { box->SetEditText(L"abcdefgh", false); }, 4, 2},
        {"a shorter text", [&] { box->SetEditText(L"abc", false); }, 3, 2},
        {"a validator's rewrite", [&] {
             // The replacement is set only for this Validate call and cleared at once, so the
             // validator, which stays subscribed, proposes nothing in any later case.
             validator->replacement = L"ABCDEF";
             box->Validate();
             validator->replacement = nullptr;
         }, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool rightwards : {true, false}) {
            SCOPED_TRACE(rightwards ? "Shift+Right twice from 2" : "Shift+Left twice from 4");
            box->SetEditText(L"abcdef", true);
            box->SetCaretPosition(rightwards ? 2 : 4, false);
            for (int i = 0; i < 2; ++i)
                box->OnKeyHook(KeyDown(rightwards ? 0x27 : 0x25, KeyCode::kShift));
            // LTextSelection is written as (anchor, caret): (2, 4) after extending rightwards, (4,
            // 2) after extending leftwards.
            ASSERT_EQ(box->GetTextSelection(), rightwards ? LTextSelection(2, 4) : LTextSelection(4, 2));
            c.collapse();
            const int caret = rightwards ? c.afterRight : c.afterLeft;
            EXPECT_EQ(box->GetCaret(), caret);
            EXPECT_EQ(box->GetAnchor(), caret);
            EXPECT_EQ(box->GetSelectionLength(), 0);
        }
    }
}

// SelectRange takes inclusive indices: the anchor at the first, the caret after the last;
// (0, -1) is everything, and a range outside the text leaves the selection as it was.
TEST_F(TextBox, SelectRangeTakesInclusiveIndices)
{
    RCPtr<LTextBox> box = Make(L"abcdef");
    ASSERT_TRUE(box);
    const struct {
        int from, to;
        // Expected results, read from a caret at 2. (0, -1) selects all six characters. (1, 3) and
        // (3, 1) both put the anchor at 1 and the caret at 4. (5, 5) selects the last character.
        // An end of 6 (past the last index), a negative start, or -1 with any start but 0 leaves
        // the collapsed {2, 2}.
        LTextSelection expected;  // from a caret at 2
    } cases[] = {
        {0, -1, {0, 6}}, {1, 3, {1, 4}}, {3, 1, {1, 4}}, {5, 5, {5, 6}},
        {2, 6, {2, 2}}, {6, 6, {2, 2}}, {-2, 3, {2, 2}}, {2, -1, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "SelectRange(" << c.from << ", " << c.to << ")");
        // Placing the caret before each call collapses the selection to {2, 2}, which is the
        // expected value when a range is refused.
        box->SetCaretPosition(2, false);
        box->SelectRange(c.from, c.to);
        EXPECT_EQ(box->GetTextSelection(), c.expected);
    }
}

// The maximum length holds for typing and for pasting, with or without a selection to replace.
TEST_F(TextBox, TheMaximumLengthHoldsForTypingAndPasting)
{
    RCPtr<LTextBox> box = Make(L"ab");
    ASSERT_TRUE(box);
    // With the limit at 3 and the caret at the end of "ab", 'c' fits and 'd' is dropped, so the
    // text stops at "abc" with the caret at 3.
    box->SetMaximumLength(3);
    box->SetCaretPosition(2, false);
    box->OnKeyHook(Char(L'c'));
    box->OnKeyHook(Char(L'd'));
    EXPECT_EQ(box->GetText(), WString(L"abc"));
    EXPECT_EQ(box->GetCaret(), 3);

    // Each paste case states whether it fits. At the caret, "abc" plus "x" would make 4, so it
    // fails. Over [1, 2), "xy" replaces one character with two and also makes 4. A single "x"
    // makes 3 and gives "axc". CanPerformEdit must agree with the result of PerformEdit in each
    // case.
    const struct {
        const char* name;
        int from, to;  // the selection [from, to), or the caret at `from`
        const wchar_t* pasted;
        QNRESULT result;
        const wchar_t* after;
    } cases[] = {
        {"past the limit at the caret", 1, 1, L"x", E_FAIL, L"abc"},
        {"past the limit over a selection", 1, 2, L"xy", E_FAIL, L"abc"},
        {"up to the limit over a selection", 1, 2, L"x", S_OK, L"axc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetEditText(L"abc", true);
        Select(box, c.from, c.to);
        PutOnClipboard(c.pasted);
        EXPECT_EQ(box->CanPerformEdit(EditCommand::Paste), c.result == S_OK);
        EXPECT_EQ(box->PerformEdit(EditCommand::Paste), c.result);
        EXPECT_EQ(box->GetText(), WString(c.after));
    }
    // "ab" plus "c" reaches exactly 3 and is accepted, so the limit itself is an allowed length.
    box->SetEditText(L"ab", true);
    box->SetCaretPosition(2, false);
    PutOnClipboard(L"c");
    EXPECT_EQ(box->PerformEdit(EditCommand::Paste), S_OK) << "a paste that reaches the limit";
    EXPECT_EQ(box->GetText(), WString(L"abc"));
}

TEST_F(TextBox, EditCommandsGoThroughTheClipboard)
{
    RCPtr<LTextBox> box = Make(L"ab");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->PerformEdit(EditCommand::Copy), E_FAIL) << "nothing selected";
    EXPECT_EQ(box->PerformEdit(EditCommand::Delete), E_FAIL);

    // In the cases, cut of [2, 4) in "abcdef" puts "cd" on the clipboard and leaves "abef" with
    // the caret at 2. Copy keeps the text and the caret at 3, the end Shift+Right reached. Delete
    // leaves the clipboard's "-" alone. An empty paste fails and leaves "ab" unchanged, with the
    // empty string still on the clipboard.
    const struct {
        const char* name;
        const wchar_t* text;
        int from, to;  // the selection [from, to), or the caret at `from`
        EditCommand command;
        const wchar_t* clipboard;
        QNRESULT result;
        const wchar_t* after;
        int caret;
        const wchar_t* clipboardAfter;
    } cases[] = {
        {"paste at the caret", L"ab", 1, 1, EditCommand::Paste, L"xyz", S_OK, L"axyzb", 4, L"xyz"},
        {"paste over a selection", L"abcdef", 2, 4, EditCommand::Paste, L"X", S_OK, L"abXef", 3, L"X"},
        {"cut", L"abcdef", 2, 4, EditCommand::Cut, L"-", S_OK, L"abef", 2, L"cd"},
        {"copy", L"abcdef", 1, 3, EditCommand::Copy, L"-", S_OK, L"abcdef", 3, L"bc"},
        {"delete", L"abcdef", 1, 3, EditCommand::Delete, L"-", S_OK, L"adef", 1, L"-"},
        {"an empty paste", L"ab", 1, 1, EditCommand::Paste, L"", E_FAIL, L"ab", 1, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->SetEditText(c.text, true);
        Select(box, c.from, c.to);
        PutOnClipboard(c.clipboard);
        EXPECT_EQ(box->PerformEdit(c.command), c.result);
        EXPECT_EQ(box->GetText(), WString(c.after));
        EXPECT_EQ(box->GetCaret(), c.caret);
        EXPECT_EQ(ClipboardText(), WString(c.clipboardAfter));
    }
    GetControlServices().GetClipboard()->SetData(nullptr);
    EXPECT_FALSE(box->CanPerformEdit(EditCommand::Paste)) << "nothing on the clipboard";
    EXPECT_EQ(box->PerformEdit(EditCommand::Paste), E_FAIL);
}

// The context menu is the text box's own: its four items, and a chosen item (the popup hands the
// item's id to the box) performs the edit on the box.
TEST_F(TextBox, TheContextMenuCopiesFromTheBox)
{
    RCPtr<LTextBox> box = Make(L"abcd");
    ASSERT_TRUE(box);
    const RCPtr<LMenuDescriptor> menu = box->GetContextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->GetItemCount(), 4);
    const wchar_t* labels[] = {L"Cut", L"Copy", L"Paste", L"Delete"};
    const wchar_t* nids[] = {kNidEditCutReq, kNidEditCopyReq, kNidEditPasteReq, kNidEditDeleteReq};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(menu->GetItem(i)->label, WString(labels[i]));
        EXPECT_EQ(menu->GetItem(i)->notificationId, WString(nids[i]));
    }
    LMenuItemInfo info;
    // For an item whose id the box handles, UpdateMenuItem fills `info` and returns S_OK. For an
    // id it does not handle, it returns 1 and leaves the item to others.
    EXPECT_EQ(box->UpdateMenuItem(menu, 1, kNidEditCopyReq, info), S_OK);
    EXPECT_FALSE(info.enabled) << "nothing selected yet";
    EXPECT_EQ(box->UpdateMenuItem(menu, 0, L"NID_SOMETHING_ELSE", info), 1);

    Select(box, 1, 3);
    EXPECT_EQ(box->UpdateMenuItem(menu, 1, kNidEditCopyReq, info), S_OK);
    EXPECT_TRUE(info.enabled);
    // The chosen item's id is sent straight to the box, as the popup would send it. The box then
    // copies the selected [1, 3), "bc", and on delete leaves "ad".
    SendNotificationToReceiver(RCPtr<LNotificationReceiver>(box.Get()), kNidEditCopyReq);
    EXPECT_EQ(ClipboardText(), WString(L"bc"));
    SendNotificationToReceiver(RCPtr<LNotificationReceiver>(box.Get()), kNidEditDeleteReq);
    EXPECT_EQ(box->GetText(), WString(L"ad"));
}

TEST_F(TextBox, EnterValidatesAndReportsInOrder)
{
    RCPtr<LTextBox> box = Make(L"abc");
    ASSERT_TRUE(box);
    RCPtr<Validator> validator = Watch(box);
    // On Enter, the validating report comes first. The replacement "X" then changes the text,
    // which sends a text-change report, and the validated report comes last. Returning 1 passes
    // Enter on.
    validator->replacement = L"X";
    EXPECT_EQ(box->OnKeyHook(KeyDown(0x0D)), 1) << "a valid text lets Enter go on";
    EXPECT_EQ(box->GetText(), WString(L"X"));
    EXPECT_EQ(validator->ids, (std::vector<std::wstring>{kNidTextBoxValidating, kNidTextBoxTextChange,
                                                          kNidTextBoxValidated}));

    validator->ids.clear();
    validator->replacement = nullptr;
    // A refusal stops after the validating report: no text change, no validated report. The box
    // also refuses to give up the focus.
    validator->accept = false;
    EXPECT_EQ(box->OnKeyHook(KeyDown(0x0D)), S_OK) << "a refused text swallows Enter";
    EXPECT_EQ(validator->ids, (std::vector<std::wstring>{kNidTextBoxValidating}));
    EXPECT_FALSE(box->CanLoseFocus());

    validator->ids.clear();
    // ChangeText with the text the box already holds returns 1 and sends no report.
    EXPECT_EQ(box->ChangeText(L"X"), 1);
    EXPECT_TRUE(validator->ids.empty()) << "the same text announces nothing";
}

// A validator that shortens the text must not leave the caret past its end.
TEST_F(TextBox, AShortenedTextBringsTheCaretBack)
{
    RCPtr<LTextBox> box = Make(L"hello");
    ASSERT_TRUE(box);
    box->SetCaretPosition(5, false);
    RCPtr<Validator> validator = Watch(box);
    validator->replacement = L"";
    box->Validate();
    EXPECT_EQ(box->GetText(), WString());
    EXPECT_EQ(box->GetCaret(), 0);
    EXPECT_EQ(box->GetAnchor(), 0);
    // An empty box puts the caret one pixel before the 4 px text inset, at x = 3.
    EXPECT_EQ(box->GetCaretRect().x, 4 - 1);
}

TEST_F(TextBox, ThePromptShowsInAnEmptyUnfocusedBox)
{
    // The string table is written to a temporary file, loaded, and then deleted. Loading must
    // therefore read the file at once. The table's entry carries locale 0x0009, the load asks for
    // 0x0409, and the prompt resolving to "Search" shows that lookup finds it.
    const std::string tablePath = ::testing::TempDir() + "text_box_prompt.xml";
    std::ofstream(tablePath) << R"(<?xml version="1.0" encoding="UTF-8"?>
<Quendra_StringTable_Definitions><Application Name="Corvane">
  <StringTable ID="Test.Plain|prompted">
    <String ID="LABEL"><Locale LCID="0x0009">Search</Locale></String>
  </StringTable>
</Application></Quendra_StringTable_Definitions>)";
    ASSERT_EQ(factory->LoadStringTables(FromUtf8(tablePath, Utf8Errors::Replace), L"::FRAMEWORK_STRINGS", 0x0409), S_OK);
    std::remove(tablePath.c_str());
    RCPtr<LTextBox> box = CreateAs<LTextBox>(L"prompted");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetText(), WString()) << "the label is the prompt, not the text";
    EXPECT_EQ(box->GetPromptText(), WString(L"Search"));
    // `shown` lists the indices of the looks whose opacity is above zero. The expected sets below
    // are compared by index as focus, text and selection change.
    auto shown = [&] {
        std::vector<int> looks;
        for (int i = 0; i < box->GetLookCount(); ++i)
            if (box->GetLookOpacity(i) > 0)
                looks.push_back(i);
        return looks;
    };
    EXPECT_EQ(shown(), (std::vector<int>{2, 9}));
    box->SetFocus(true);
    EXPECT_EQ(shown(), (std::vector<int>{3}));
    box->ChangeText(L"abc");
    Select(box, 0, 2);
    EXPECT_EQ(shown(), (std::vector<int>{3, 10})) << "the selection highlight over the focused look";
}

// Caret at 0 of an empty box sits one pixel before the origin; a click maps to the nearest
// boundary, clamped into the text.
TEST_F(TextBox, CaretPlacesAndClickIndices)
{
    RCPtr<LTextBox> box = Make(L"");
    ASSERT_TRUE(box);
    // An empty box has its caret at x = 4 - 1 = 3, on the first line's top (4), and as tall as the
    // 12 px line.
    EXPECT_EQ(box->GetCaretRect().x, 3);
    EXPECT_EQ(box->GetCaretRect().y, 4);
    EXPECT_EQ(box->GetCaretRect().height, 12);
    box->SetEditText(L"abcd", false);
    box->SetCaretPosition(2, false);
    // Index 2 puts the caret at 4 + 2 * 7 - 1 = 17.
    EXPECT_EQ(box->GetCaretRect().x, 4 + 14 - 1);
    EXPECT_EQ(box->GetCharacterRect(1).x, 11);
    EXPECT_EQ(box->GetCharacterRect(1).width, 6);
    EXPECT_EQ(box->GetCharacterRect(4).width, 0) << "past the end: nothing to measure";
    const struct {
        int x;
        int index;
    } clicks[] = {{0, 0}, {4, 0}, {8, 1}, {12, 1}, {15, 2}, {31, 4}, {90, 4}, {500, 4}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.x);
        EXPECT_EQ(box->GetCharacterIndexAt({click.x, 10}), click.index);
    }
}

TEST_F(TextBox, TheCaretBlinksAndPicksItsColour)
{
    RCPtr<LTextBox> box = Make(L"abc");
    ASSERT_TRUE(box);
    box->SetFocus(true);
    ASSERT_TRUE(box->HasFocus());
    EXPECT_TRUE(box->IsCaretShown());
    const struct {
        std::uint32_t ms;
        bool shown;
    } steps[] = {{420, true}, {120, false}, {220, false}, {120, true}, {420, true}, {120, false}};
    for (const auto& step : steps) {
        Idle(step.ms);
        EXPECT_EQ(box->IsCaretShown(), step.shown) << "after " << step.ms << " ms more";
    }
    box->SetCaretPosition(1, false);
    EXPECT_TRUE(box->IsCaretShown()) << "a move shows the caret again";

    // White is chosen over 0xFF808080 and black over 0xFF818181, so the switch lies between these
    // two greys.
    EXPECT_EQ(LTextBox::CaretColorOver(0xFF808080u), 0xFFFFFFFFu);
    EXPECT_EQ(LTextBox::CaretColorOver(0xFF818181u), 0xFF000000u);
    EXPECT_EQ(LTextBox::CaretColorOver(0xFF2F8CFFu), 0xFF000000u) << "the test skin's fill averages 147";
}

TEST_F(TextBox, DoubleClickSelectsTheWordWithoutItsSpaces)
{
    RCPtr<LTextBox> box = Make(L"ab   cd");
    ASSERT_TRUE(box);
    box->SetCaretPosition(1, false);
    // A double click at x = 12, inside "ab" (whose second character spans 11 to 18), selects [0,
    // 2) with the caret at 2. The three spaces after the word are left out.
    box->OnLeftClick(LMouseButtonParam::Create(kMouseButtonLeft, {12, 10}, 0, true, 0, 0));
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionLength(), 2);
    EXPECT_EQ(box->GetCaret(), 2);

    // A plain press at x = 46 (4 + 7 * 6) puts the caret at 6 and collapses the selection. The
    // Shift press at x = 18 then extends from anchor 6 back to 2, giving start 2 and length 4.
    box->OnLeftMouseDown(LMouseButtonParam::Create(kMouseButtonLeft, {4 + 7 * 6, 10}, 0, false, 1, 0));
    EXPECT_EQ(box->GetCaret(), 6);
    EXPECT_EQ(box->GetSelectionLength(), 0);
    box->OnLeftMouseDown(LMouseButtonParam::Create(kMouseButtonLeft, {4 + 7 * 2, 10}, kModifierShift, false, 1, 0));
    EXPECT_EQ(box->GetSelectionStart(), 2);
    EXPECT_EQ(box->GetSelectionLength(), 4) << "Shift extends from the anchor";
}

TEST_F(TextBox, LosingTheFocusScrollsBackToTheStart)
{
    RCPtr<LTextBox> box = Make(L"a text far too long for the box to show at once");
    RCPtr<LControl> other = Create(L"other");
    ASSERT_TRUE(box && other);
    // Because the box follows its caret, moving the caret to the end of the long text scrolls it,
    // so the offset is above 0 before the focus leaves. Losing the focus must bring both axes back
    // to 0 and hide the caret.
    box->SetFollowCaret(true);
    box->SetFocus(true);
    box->SetCaretPosition(box->GetTextLength(), false);
    EXPECT_GT(box->GetScrollOffset().x, 0);
    other->SetFocus(true);
    EXPECT_FALSE(box->HasFocus());
    EXPECT_EQ(box->GetScrollOffset().x, 0);
    EXPECT_EQ(box->GetScrollOffset().y, 0);
    EXPECT_FALSE(box->IsCaretShown());
}

// The pointer as the user moves it: the press places the caret and takes the focus, a drag
// selects from the press point either way, and the release ends it.
TEST_F(TextBox, DraggingSelectsFromThePressPoint)
{
    RCPtr<LTextBox> box = Make(L"abcdefgh");
    ASSERT_TRUE(box);
    const PointT<int> centre = CentreOf(box);
    const int y = centre.y;
    // `at` gives an index's left edge in window space: the box's left side (centre minus half its
    // 100 px width), plus the 4 px inset, plus 7 px per character.
    auto at = [&](int index) { return centre.x - 50 + 4 + 7 * index; };  // index's left edge
    Press(at(2), y);
    EXPECT_TRUE(box->HasFocus());
    EXPECT_EQ(box->GetCaret(), 2);
    EXPECT_EQ(box->GetSelectionLength(), 0);
    MoveTo(at(5), y);
    EXPECT_EQ(box->GetTextSelection(), LTextSelection(2, 5));
    MoveTo(at(1), y);
    EXPECT_EQ(box->GetTextSelection(), LTextSelection(2, 1)) << "back past the press point";
    // 200 px below the box the pointer still maps into the single line, so the caret stays at 1.
    MoveTo(at(1), y + 200);
    EXPECT_EQ(box->GetTextSelection(), LTextSelection(2, 1)) << "below the box: clamped into its line";
    Release(at(1), y + 200);
    // The move after the release leaves the selection as it was. The pointer, still inside the box
    // at index 6, lights the hovered-with-selection look fully.
    MoveTo(at(6), y);
    EXPECT_EQ(box->GetTextSelection(), LTextSelection(2, 1)) << "the release ends the drag";
    EXPECT_EQ(box->GetLookOpacity(LTextBox::kLookSelectionHot), 1.0f) << "hovered, with a selection";
}

// Dragging past an edge of a box that follows its caret scrolls the text on the idle passes,
// extending the selection under the pointer, until the text's end comes into view; back past
// the other edge it scrolls home. The release stops it.
TEST_F(TextBox, DraggingPastAnEdgeScrollsTheText)
{
    RCPtr<LTextBox> box = Make(L"a text far too long for the box to show at once");
    ASSERT_TRUE(box);
    box->SetFollowCaret(true);
    const int length = box->GetTextLength();
    const PointT<int> centre = CentreOf(box);
    const int y = centre.y;
    Press(centre.x - 50 + 4 + 7 * 2, y);
    // 30 px past the right edge starts the automatic scrolling on axis 0. The caret noted here is
    // where the drag stood before any idle pass.
    MoveTo(centre.x + 50 + 30, y);
    EXPECT_TRUE(box->IsAutoScrolling(0));
    const int caretAtTheEdge = box->GetCaret();
    Idle(100);
    EXPECT_GT(box->GetScrollOffset().x, 0);
    EXPECT_GT(box->GetCaret(), caretAtTheEdge) << "the selection follows the text under the pointer";
    // At most 100 passes of 100 ms each, ending as soon as the scrolling stops. The loop cannot
    // spin for ever even if the scrolling never stops.
    for (int i = 0; i < 100 && box->IsAutoScrolling(0); ++i)
        Idle(100);
    EXPECT_FALSE(box->IsAutoScrolling(0)) << "stops at the end of the text";
    EXPECT_EQ(box->GetTextSelection(), LTextSelection(2, length));
    const double farthest = box->GetScrollOffset().x;
    // At least 7 * length - 92 means the text's 7 px characters have scrolled far enough for the
    // end to fit in the 92 px text area.
    EXPECT_GE(farthest, 7.0 * length - 92);

    MoveTo(centre.x - 50 - 30, y);
    EXPECT_TRUE(box->IsAutoScrolling(0));
    Idle(100);
    EXPECT_LT(box->GetScrollOffset().x, farthest);
    for (int i = 0; i < 100 && box->IsAutoScrolling(0); ++i)
        Idle(100);
    EXPECT_FALSE(box->IsAutoScrolling(0)) << "stops at the start";
    EXPECT_EQ(box->GetScrollOffset().x, 0);
    // Back at the start, the selection runs from the anchor at 2 to the caret at 0.
    EXPECT_EQ(box->GetTextSelection(), LTextSelection(2, 0));

    MoveTo(centre.x + 50 + 30, y);
    Idle(100);
    Release(centre.x + 50 + 30, y);
    EXPECT_FALSE(box->IsAutoScrolling(0)) << "the release stops the scrolling";
    const double released = box->GetScrollOffset().x;
    // 500 ms of idle passes after the release must leave the offset exactly where the release put
    // it.
    Idle(500);
    EXPECT_EQ(box->GetScrollOffset().x, released);
}

// Hovering shows the I-beam; the focus starts text input at the caret, each caret move tells
// the input method where the caret went, and losing the focus stops text input.
TEST_F(TextBox, TheIBeamAndTextInputFollowTheBox)
{
    RCPtr<LTextBox> box = Make(L"abcd");
    RCPtr<LControl> other = Create(L"other");
    ASSERT_TRUE(box && other);
    // The I-beam's cursor id is loaded once, so the box's cursor and the stub's cursor can be
    // compared with it.
    const int ibeam = GetControlServices().LoadCursor(UI_CURSOR_IBEAM);
    const PointT<int> centre = CentreOf(box);
    MoveTo(centre.x, centre.y);
    EXPECT_EQ(box->GetCursor(), ibeam);
    EXPECT_EQ(stub.cursor, ibeam);
    EXPECT_FALSE(stub.textInput);

    box->SetCaretPosition(2, false);
    box->SetFocus(true);
    ASSERT_TRUE(box->HasFocus());
    EXPECT_TRUE(stub.textInput);
    // The box's corner is at (10, 10), its text 4 px in, 7 px characters, the caret one pixel
    // before the character, 12 px high from the first line's top (4).
    const RectT<int> atTwo{centre.x - 50 + 4 + 14 - 1, centre.y - 10 + 4, 1, 12};
    EXPECT_EQ(stub.textInputCaret, atTwo);
    EXPECT_EQ(box->GetCaretRectInWindow(), atTwo);
    box->OnKeyHook(KeyDown(0x23));
    // End moves the caret from 2 to 4 in "abcd", two 7 px characters further, so x grows by 14.
    EXPECT_EQ(stub.textInputCaret.x, atTwo.x + 14) << "the caret moved to the end";

    other->SetFocus(true);
    EXPECT_FALSE(stub.textInput);
}

}
}
