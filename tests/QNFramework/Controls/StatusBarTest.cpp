// The status bar: deferred texts of which only the last is shown, immediate texts that flush
// what was posted first, idle passes asked for only while a text waits, the application's status
// texts going to the process's bar, and a bar that is let go being freed.
#include "ControlsTestHarness.h"
#include "QNFramework/Application/FrameworkApp.h"
#include "QNFramework/Controls/StatusBar.h"

namespace ControlsTest {
namespace {

const char* kBars = R"(
    <SubControl Class="Framework.StatusBar" Name="status" YPositionAbs="290" XSizeAbs="400" YSizeAbs="20">
      <Skin Name="status" LookList="Test.Plain">
        <SubControl Class="Framework.Label" Name="label1" XSizeAbs="400" YSizeAbs="20">
          <Skin Name="label1" LookList="Test.Label"/>
        </SubControl>
      </Skin>
    </SubControl>
    <SubControl Class="Framework.StatusBar" Name="blank" YPositionAbs="290" XSizeAbs="400" YSizeAbs="20">
      <Skin Name="blank" LookList="Test.Plain"/>
    </SubControl>
)";

class StatusBar : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        UseSkin(kBars);
        bar = CreateAs<LStatusBar>(L"status");
        ASSERT_TRUE(bar && bar->GetLabel());
    }
    void TearDown() override
    {
        bar = nullptr;
        ControlsTest::TearDown();
    }
    std::wstring Shown() const { return bar->GetLabel()->GetText().GetBuffer(); }

    RCPtr<LStatusBar> bar;
};

TEST_F(StatusBar, OfABurstOfDeferredTextsOnlyTheLastIsShown)
{
    EXPECT_EQ(bar->SetStatusText(L"one"), S_OK);
    bar->SetStatusText(L"two");
    bar->SetStatusText(L"three");
    EXPECT_EQ(Shown(), L"");
    Idle(10);
    EXPECT_EQ(Shown(), L"three");
}

// An older deferred text delivered later would overwrite the immediate one.
TEST_F(StatusBar, AnImmediateTextFlushesWhatWasPostedFirst)
{
    bar->SetStatusText(L"deferred");
    EXPECT_EQ(bar->SetStatusTextNow(L"now"), S_OK);
    EXPECT_EQ(Shown(), L"now");
    Idle(10);
    Idle(10);
    EXPECT_EQ(Shown(), L"now");
}

// Held for the bar's whole life, the idle passes would keep the run loop ticking for ever.
TEST_F(StatusBar, AsksForIdlePassesOnlyWhileATextWaits)
{
    EXPECT_FALSE(bar->IsAskingForIdle());
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
    bar->SetStatusText(L"waiting");
    bar->SetStatusText(L"still waiting");
    EXPECT_EQ(bar->GetIdleRequestCount(), 1);
    Idle(10);
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
    bar->SetStatusText(L"again");
    bar->SetStatusTextNow(L"at once");
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
    EXPECT_TRUE(bar->IsNotFocusable());
}

TEST_F(StatusBar, TheApplicationsStatusTextsGoToTheProcesssBar)
{
    EXPECT_EQ(LStatusBar::GetProcessStatusBar(), bar);
    EXPECT_EQ(app->GetStatusBar(), bar);
    // The harness's application records the texts; the framework's own calls are asked here.
    EXPECT_EQ(app->LFrameworkApp::SetStatusText(L"busy", true), S_OK);
    EXPECT_EQ(Shown(), L"busy");
    EXPECT_EQ(app->LFrameworkApp::SetStatusText(L"later", false), S_OK);
    EXPECT_EQ(Shown(), L"busy");
    Idle(10);
    EXPECT_EQ(Shown(), L"later");
    EXPECT_EQ(app->LFrameworkApp::ResetStatusText(true), S_OK);
    EXPECT_EQ(Shown(), bar->GetDefaultText().GetBuffer());

    bar->Close();
    bar = nullptr;
    EXPECT_EQ(LStatusBar::GetProcessStatusBar(), nullptr);
    EXPECT_EQ(app->LFrameworkApp::SetStatusText(L"nowhere", true), E_FAIL);
    EXPECT_EQ(app->LFrameworkApp::ResetStatusText(false), E_FAIL);
}

// The queue's hold on the bar was an ordinary reference: the bar was never freed (LeakSanitizer
// reports it at the end of the run).
TEST_F(StatusBar, ABarThatIsLetGoIsFreed)
{
    bar->SetStatusText(L"pending");
    RCPtr<NotificationLog> log = NotificationLog::Listen(bar, {kNidSetStatusText});
    bar->Close();
    bar = nullptr;
    Idle(10);
    EXPECT_EQ(LStatusBar::GetProcessStatusBar(), nullptr);
    EXPECT_EQ(log->Count(kNidSetStatusText), 0) << "the queue went with the bar";
}

TEST_F(StatusBar, ABarWithoutItsLabelShowsNothing)
{
    RCPtr<LStatusBar> blank = CreateAs<LStatusBar>(L"blank");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->SetStatusText(L"x"), S_OK);
    EXPECT_EQ(blank->SetStatusTextNow(L"y"), S_OK);
    Idle(10);
    EXPECT_EQ(blank->GetDefaultText(), WString());
    blank->Close();
}

}
}
