// Closing a dialog: listeners of "NID_DIALOG_CLOSING" may veto; otherwise the window's modal loop
// ends with the result at the next idle pass, "NID_DIALOG_CLOSED" follows and the dialog hides.
// The window's close box closes a dialog root with 2.
#include "ControlsTestHarness.h"
#include "QNFramework/Controls/Dialog.h"

namespace ControlsTest {
namespace {

// Answers "NID_DIALOG_CLOSING": vetoes when told to, or closes the dialog again from inside.
class ClosingListener final : public LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        ++calls;
        if (auto* args = dynamic_cast<LCancelArgs*>(notification->data.Get()); args && veto)
            args->cancel = 1;
        if (reenter && dialog)
            dialog->Close(9);
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, NID) override { return S_OK; }

    bool veto = false;
    bool reenter = false;
    LDialog* dialog = nullptr;
    int calls = 0;
};

class Dialog : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        RCPtr<LControl> made;
        CreateControl(made, nullptr, DescribeInCode(L"dialog", 0, 0, 200, 100, &CreateStockControl<LDialog>));
        dialog = RCPtr<LDialog>::DynamicCast(made);
        ASSERT_TRUE(dialog);
        window->SetRootControl(dialog);
        log = NotificationLog::Listen(dialog, {kNidDialogClosed});
        listener = RCPtr<ClosingListener>(new ClosingListener);
        listener->dialog = dialog.Get();
        dialog->AddClient(RCPtr<LNotificationReceiver>(listener.Get()), kNidDialogClosing);
    }
    void TearDown() override
    {
        listener->dialog = nullptr;
        window->SetRootControl(root);
        dialog->Close();
        dialog = nullptr;
        ControlsTest::TearDown();
    }

    RCPtr<LDialog> dialog;
    RCPtr<NotificationLog> log;
    RCPtr<ClosingListener> listener;
};

TEST_F(Dialog, AVetoedCloseLeavesTheDialogOpen)
{
    listener->veto = true;
    dialog->Close(7);
    Idle(10);
    EXPECT_EQ(listener->calls, 1);
    EXPECT_EQ(log->Count(kNidDialogClosed), 0);
    EXPECT_TRUE(stub.endModalResults.empty()) << "the window's result untouched";
    EXPECT_EQ(dialog->GetResult(), 7) << "only the stored result changed";
    EXPECT_TRUE(dialog->IsVisible(false));
}

TEST_F(Dialog, AnAcceptedCloseEndsTheModalLoopAtTheNextIdlePass)
{
    dialog->Close(7);
    EXPECT_EQ(log->Count(kNidDialogClosed), 1);
    EXPECT_FALSE(dialog->IsVisible(false));
    EXPECT_TRUE(stub.endModalResults.empty()) << "not inside the handler that asked";
    Idle(10);
    EXPECT_EQ(stub.endModalResults, std::vector<int>{7});
}

TEST_F(Dialog, TheCloseBoxClosesADialogRootWith2)
{
    window->CloseDialog();
    Idle(10);
    EXPECT_EQ(stub.endModalResults, std::vector<int>{2});
    EXPECT_EQ(log->Count(kNidDialogClosed), 1);
}

// A listener that closed again from "NID_DIALOG_CLOSING" recursed without end.
TEST_F(Dialog, ACloseFromAClosingListenerIsIgnored)
{
    listener->reenter = true;
    dialog->Close(3);
    Idle(10);
    EXPECT_EQ(listener->calls, 1);
    EXPECT_EQ(log->Count(kNidDialogClosed), 1);
    EXPECT_EQ(stub.endModalResults, std::vector<int>{3});
}

// Without a root window there is no loop to end; the close still completes.
TEST_F(Dialog, ADialogOutsideAWindowStillCloses)
{
    RCPtr<LControl> made;
    CreateControl(made, nullptr, DescribeInCode(L"loose", 0, 0, 50, 50, &CreateStockControl<LDialog>));
    RCPtr<LDialog> loose = RCPtr<LDialog>::DynamicCast(made);
    ASSERT_TRUE(loose);
    RCPtr<NotificationLog> closed = NotificationLog::Listen(loose, {kNidDialogClosed});
    loose->Close(1);
    EXPECT_EQ(closed->Count(kNidDialogClosed), 1);
    loose->Close();
}

}
}
