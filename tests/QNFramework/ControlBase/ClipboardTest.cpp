// The clipboard service on the offscreen window system: its own objects come back unchanged,
// another program's text comes back as one new object, in-process objects leave only an empty
// text behind, and the edit requests reach the focused control's edit target, once started.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/Clipboard.h"
#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowEventPump.h"
#include "QNFramework/Notification/NotificationCenter.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/System/GlobalHotKeyManager.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace ControlBaseTest {
namespace {

using namespace QN;

// The services the clipboard asks: a desktop, a visible window and the default center.
class ClipboardServices final : public IControlServices {
public:
    // The constructor installs the object as the global services and the destructor clears them.
    // The fixture's members are built in declaration order, desktop then services then clipboard,
    // and destroyed in reverse.
    ClipboardServices() { SetControlServices(this); }
    ~ClipboardServices() override { SetControlServices(nullptr); }

    // These services are not used by these tests and return nothing.
    RCPtr<LControlFactory> GetControlFactory() override { return nullptr; }
    RCPtr<LFont> GetDefaultFont() override { return nullptr; }
    int LoadCursor(const WString&) override { return 0; }
    // GetMainRootWindow and GetTopmostVisibleRootWindow both return `visible`, so edit requests
    // find the control that FocusIn focused.
    RCPtr<LRootWindow> GetMainRootWindow() override { return visible; }
    RectT<int> GetWorkArea() override { return {0, 0, 1024, 768}; }
    PointT<int> GetCursorPos() override { return {}; }
    RCPtr<LGlobalHotKeyManager> GetGlobalHotKeys() override { return nullptr; }
    RCPtr<LNotificationCenter> GetDefaultNotificationCenter() override { return QN::GetDefaultNotificationCenter(); }
    RCPtr<LRootWindow> GetTopmostVisibleRootWindow() override { return visible; }
    RCPtr<LClipboard> GetClipboard() override { return clipboard; }
    // A null desktop means there is no window system; WithoutADesktopOnlyThisProgramKeepsTheObject
    // sets it to null.
    Platform::Window::WindowSystem* GetWindowSystem() override { return desktop; }

    Platform::Window::WindowSystem* desktop = nullptr;
    RCPtr<LRootWindow> visible;
    RCPtr<LClipboard> clipboard;
};

// An edit target that records the commands it is asked to perform.
class EditTarget final : public LControl {
public:
    EditTarget() : LControl(nullptr, L"target") {}
    bool IsEditTarget() const override { return true; }
    // Only Paste is refused, so a paste request should never reach PerformEdit.
    bool CanPerformEdit(EditCommand kind) override { return kind != EditCommand::Paste; }
    QNRESULT PerformEdit(EditCommand kind) override
    {
        performed.push_back(kind);
        return S_OK;
    }
    std::vector<EditCommand> performed;
};

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clipboard member is already created by its initializer; SetUp only connects it and
        // the offscreen desktop to the services.
        services.desktop = &desktop;
        services.clipboard = clipboard;
    }
    void TearDown() override
    {
        // Drops the subscriptions that Initialize made in the default notification center. It then
        // detaches the focused control from the window so the window no longer keeps it.
        clipboard->UnsubscribeAll();
        if (services.visible) {
            services.visible->SetRootControl(nullptr);
            services.visible = nullptr;
        }
    }

    // A window whose focused control is `target`.
    void FocusIn(const RCPtr<LControl>& target)
    {
        services.visible = LRootWindow::Create();
        services.visible->SetRootControl(target);
        services.visible->SetFocusedControl(target);
    }

    // Returns nullopt when the object is not an LWrappedString, so "not text" can be told apart
    // from an empty text.
    static std::optional<WString> TextOf(const RCPtr<LTaggableObject>& object)
    {
        const auto* text = dynamic_cast<const LWrappedString*>(object.Get());
        return text ? std::optional<WString>(text->GetValue()) : std::nullopt;
    }

    Platform::Window::OffscreenWindowSystem desktop;
    ClipboardServices services;
    RCPtr<LClipboard> clipboard = LClipboard::Create();
};

TEST_F(Clipboard, ItsOwnTextComesBackAsTheSameObject)
{
    const RCPtr<LTaggableObject> text = LWrappedString::Create(L"Tolvar \u00fc");
    EXPECT_EQ(clipboard->SetData(text), S_OK);
    // U+00FC is the two UTF-8 bytes C3 BC, so the desktop should hold the UTF-8 form of the wide
    // string.
    EXPECT_EQ(desktop.GetClipboardText(), "Tolvar \xC3\xBC") << "other programs get UTF-8";
    EXPECT_EQ(clipboard->GetData().Get(), text.Get());
    // GetData is read a second time to show that reading keeps the same object rather than making
    // a new one.
    EXPECT_EQ(clipboard->GetData().Get(), text.Get());
}

// Whether or not the change is reported, another program's text is read once and then kept.
TEST_F(Clipboard, AnotherProgramsTextBecomesOneNewObject)
{
    for (const bool reported : {false, true}) {
        SCOPED_TRACE(reported ? "reported" : "not reported");
        // The clipboard first holds its own object, so the outside change below has something to
        // replace.
        clipboard->SetData(LWrappedString::Create(L"mine"));
        // E2 82 AC is the UTF-8 form of U+20AC, the character expected back as wide text on the
        // next check.
        desktop.ChangeClipboardElsewhere(std::string("theirs \xE2\x82\xAC"));
        Platform::Window::Event event;
        // A zero timeout drains only the events already queued. Without dispatching, the clipboard
        // must notice the change itself when GetData is called.
        while (desktop.WaitEvent(event, 0))
            if (reported)
                LWindowEventPump::Dispatch(event);
        const RCPtr<LTaggableObject> first = clipboard->GetData();
        EXPECT_EQ(TextOf(first), WString(L"theirs \u20ac"));
        // A second read giving the same object shows the outside text was converted once and then
        // kept.
        EXPECT_EQ(clipboard->GetData().Get(), first.Get());
    }
}

TEST_F(Clipboard, AnInProcessObjectLeavesAnEmptyTextOutside)
{
    // A plain LTaggableObject has no text form for other programs.
    const RCPtr<LTaggableObject> object(new LTaggableObject());
    // The earlier outside text lets the next check show that SetData removed it.
    desktop.ChangeClipboardElsewhere(std::string("before"));
    EXPECT_EQ(clipboard->SetData(object), S_OK);
    EXPECT_FALSE(desktop.HasClipboardText());
    EXPECT_EQ(clipboard->GetData().Get(), object.Get());

    // Another program empties it: the object is gone, and nothing is left.
    desktop.ChangeClipboardElsewhere(std::nullopt);
    Platform::Window::Event event;
    while (desktop.WaitEvent(event, 0))
        LWindowEventPump::Dispatch(event);
    EXPECT_FALSE(clipboard->GetData());
    // Setting nothing still succeeds on an empty clipboard.
    EXPECT_EQ(clipboard->SetData(nullptr), S_OK);
}

TEST_F(Clipboard, WithoutADesktopOnlyThisProgramKeepsTheObject)
{
    services.desktop = nullptr;
    const RCPtr<LTaggableObject> text = LWrappedString::Create(L"kept");
    // E_FAIL comes only from the desktop side; the object is still kept for this program, as the
    // next line checks.
    EXPECT_EQ(clipboard->SetData(text), E_FAIL);
    EXPECT_EQ(clipboard->GetData().Get(), text.Get());
    EXPECT_FALSE(desktop.HasClipboardText()) << "no desktop was touched";

    services.desktop = &desktop;
    // The desktop is restored here, but the offscreen system is told to refuse the clipboard, so
    // SetData fails again.
    desktop.refuseClipboard = true;
    EXPECT_EQ(clipboard->SetData(text), E_FAIL) << "a refused set is a failure";
}

TEST_F(Clipboard, EditRequestsReachTheFocusedEditTargetOnceStarted)
{
    // With no visible window there is no focused target. The request returns 1 and CanPerformEdit
    // is false.
    EXPECT_EQ(clipboard->OnEditRequest(EditCommand::Copy), 1) << "no visible window";
    EXPECT_FALSE(clipboard->CanPerformEdit(EditCommand::Copy));

    RCPtr<EditTarget> target(new EditTarget());
    FocusIn(RCPtr<LControl>(target.Get()));
    ASSERT_EQ(services.visible->GetFocusedControl().Get(), static_cast<LControl*>(target.Get()));
    const RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();

    // Before Initialize nothing listens, and a notification handed over is ignored.
    EXPECT_EQ(clipboard->Receive(center, LNotification::Create(kNidEditCopyReq)), 0);
    center->SendNotification(LNotification::Create(kNidEditCopyReq));
    EXPECT_TRUE(target->performed.empty());

    clipboard->Initialize();
    // Four requests are sent and only three are performed, because the target's CanPerformEdit
    // turns Paste away.
    for (const wchar_t* nid : {kNidEditCutReq, kNidEditCopyReq, kNidEditPasteReq, kNidEditDeleteReq})
        center->SendNotification(LNotification::Create(nid));
    EXPECT_EQ(target->performed, (std::vector<EditCommand>{EditCommand::Cut, EditCommand::Copy, EditCommand::Delete})) << "paste was refused";
    EXPECT_TRUE(clipboard->CanPerformEdit(EditCommand::Delete));
    EXPECT_FALSE(clipboard->CanPerformEdit(EditCommand::Paste));
    // A refused paste returns 1, the same as having no window at all.
    EXPECT_EQ(clipboard->OnEditRequest(EditCommand::Paste), 1);
}

}
}
