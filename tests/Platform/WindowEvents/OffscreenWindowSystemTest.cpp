// The offscreen window system's GL and clipboard halves: the framework's clipboard is tested on
// them without a display, so they must behave as a display does.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/Window/Offscreen.h"

using namespace Platform::Window;

namespace {

std::unique_ptr<NativeWindow> MakeWindow(OffscreenWindowSystem& system)
{
    return system.CreateWindow({.titleUtf8 = "w", .client = {0, 0, 40, 30}, .style = kOpenGL});
}

// A GL test must be able to tell "no display here" from a broken context.
TEST(OffscreenWindowSystem, AnswersNoGlWithoutAContext)
{
    OffscreenWindowSystem system;
    auto window = MakeWindow(system);
    const GlContextResult gl = window->CreateGlContext();
    EXPECT_EQ(gl.status, GlStatus::NoGl);
    EXPECT_EQ(gl.context, nullptr);
}

// Each row is one step; the clipboard's text, whether it has text, the sequence and the events
// queued are checked after it. Guards the cache of the framework's clipboard: its own writes must
// not come back as another program's change, and another program's change must count exactly once.
TEST(OffscreenWindowSystem, ClipboardCountsChangesAsADisplayDoes)
{
    enum class Step { Set, SetRefused, Elsewhere, TakeEvent };
    struct Case {
        const char* trace;
        Step step;
        std::optional<std::string> text;
        bool accepted;
        std::string expectedText;
        std::uint32_t expectedSequence;
        std::size_t expectedEvents;
    };
    const Case cases[] = {
        {"own text counts at once, no event", Step::Set, "abc", true, "abc", 1, 0},
        {"own text again", Step::Set, "\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9", 2, 0},
        {"refused: nothing changes", Step::SetRefused, "lost", false, "\xC3\xA9t\xC3\xA9", 2, 0},
        {"another program's text shows at once", Step::Elsewhere, "other", true, "other", 2, 1},
        {"and counts when its event is taken", Step::TakeEvent, std::nullopt, true, "other", 3, 0},
        {"another program empties it", Step::Elsewhere, std::nullopt, true, "", 3, 1},
        {"counted once", Step::TakeEvent, std::nullopt, true, "", 4, 0},
        {"own empty text is no text", Step::Set, "", true, "", 5, 0},
    };
    OffscreenWindowSystem system;
    EXPECT_FALSE(system.HasClipboardText());
    EXPECT_EQ(system.GetClipboardSequence(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        system.refuseClipboard = c.step == Step::SetRefused;
        switch (c.step) {
        case Step::Set:
        case Step::SetRefused:
            EXPECT_EQ(system.SetClipboardText(*c.text), c.accepted);
            break;
        case Step::Elsewhere:
            system.ChangeClipboardElsewhere(c.text);
            break;
        case Step::TakeEvent: {
            Event event;
            ASSERT_TRUE(system.WaitEvent(event, 0));
            EXPECT_EQ(event.type, EventType::ClipboardChanged);
            EXPECT_EQ(event.windowId, 0u);
            break;
        }
        }
        EXPECT_EQ(system.GetClipboardText(), c.expectedText);
        EXPECT_EQ(system.HasClipboardText(), !c.expectedText.empty());
        EXPECT_EQ(system.GetClipboardSequence(), c.expectedSequence);
        EXPECT_EQ(system.Pending(), c.expectedEvents);
    }
}

}
