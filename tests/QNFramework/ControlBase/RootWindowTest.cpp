// The root window: its life cycle with its own queue, the root control, the modal end at the
// idle pass, the client rectangle, the dirty region and painting in Z order.
#include <gtest/gtest.h>

#include "QNFramework/Renderer/AutoClip.h"
#include "QNFramework/Renderer/RenderTestSupport.h"
#include "RootWindowTestSupport.h"

namespace ControlBaseTest {
namespace {

// Opaque colours in ARGB order, compared with pixels read back from the render target.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// Counts its own destruction, so a test sees the window freed, not only not leaked.
class CountedWindow final : public LRootWindow {
public:
    // The window is reference counted; the RCPtr built here holds the only reference at first.
    static RCPtr<CountedWindow> Create(IWindowOSServices* os, int* destroyed)
    {
        return RCPtr<CountedWindow>(new CountedWindow(os, destroyed));
    }
    ~CountedWindow() override { ++*mDestroyed; }

private:
    // No renderer; the native window and the counter are kept by the caller, which must outlive
    // the window.
    CountedWindow(IWindowOSServices* os, int* destroyed) : LRootWindow(nullptr, os), mDestroyed(destroyed) {}
    int* mDestroyed;
};

// Records the NID names it receives in arrival order; Unsubscribe removes it from the distributor
// for that NID.
class Subscriber final : public LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& n) override
    {
        ids.push_back(GetNIDName(n->nid).GetBuffer());
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& from, NID nid) override
    {
        from->RemoveClient(RCPtr<LNotificationReceiver>(this), nid);
        return S_OK;
    }
    std::vector<std::wstring> ids;
};

// The queue and its posting receiver point back at the window: a window dropped with a root
// control, a subscriber, a bound hot key and a notification still queued must be freed.
TEST(RootWindowLife, ADroppedWindowIsFreedWithItsQueueTreeAndSubscribers)
{
    // Declared first, so control services are set before the window is created and stay set until
    // everything else has gone.
    WindowServices services;
    FakeOSWindow os;
    int destroyed = 0;
    RCPtr<Subscriber> subscriber(new Subscriber());
    // The root control is declared outside the block, so it outlives the window and can be asked
    // afterwards whether it still points at one.
    RCPtr<LControl> root = MakeAt(L"root", 0, 0, 10, 10);
    {
        RCPtr<CountedWindow> window = CountedWindow::Create(&os, &destroyed);
        window->SetRootControl(root);
        window->AddClient(RCPtr<LNotificationReceiver>(subscriber.Get()), L"NID_QUEUED");
        window->PostNotification(LNotification::Create(L"NID_QUEUED"));
        KeyCode f5;
        f5.code = KeyCode::kKeyDown | (116u << 16);
        window->GetHotKeys()->GetHotKeys().AddHotKey(f5, L"NID_QUEUED");
        // The hot key is accepted here, but its notification is only queued, so when the block
        // ends one post and one hot key notification wait undelivered.
        EXPECT_EQ(window->GetHotKeys()->ProcessKey(f5), S_OK);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(subscriber->ids.empty()) << "what was queued is dropped, not delivered";
    EXPECT_FALSE(root->GetRootWindow()) << "the root control was let go";
}

TEST(RootWindowLife, HotKeysAndPostsAreDeliveredAtTheWindowsIdlePassWithIdleOnTheFirst)
{
    WindowServices services;
    // No native window: posts and hot keys still run through the window's own queue.
    RCPtr<LRootWindow> window = LRootWindow::Create();
    RCPtr<Subscriber> subscriber(new Subscriber());
    window->AddClient(RCPtr<LNotificationReceiver>(subscriber.Get()), L"NID_HOT");
    window->AddClient(RCPtr<LNotificationReceiver>(subscriber.Get()), kNidIdle);
    KeyCode f5;
    f5.code = KeyCode::kKeyDown | (116u << 16);
    window->GetHotKeys()->GetHotKeys().AddHotKey(f5, L"NID_HOT");
    window->GetHotKeys()->ProcessKey(f5);
    EXPECT_TRUE(subscriber->ids.empty());
    // The first pass with true delivers the hot key, then idle; it returns false here.
    EXPECT_FALSE(window->ProcessPostedNotifications(true));
    EXPECT_EQ(subscriber->ids, (std::vector<std::wstring>{L"NID_HOT", L"NID_IDLE"}));
    subscriber->ids.clear();
    // A pass with false sends no idle, and the queue is already empty.
    window->ProcessPostedNotifications(false);
    EXPECT_TRUE(subscriber->ids.empty()) << "no idle on a later pass";
    window->RemoveClientFromAll(RCPtr<LNotificationReceiver>(subscriber.Get()));
}

// Ending the modal loop outside one deletes the native window, which lets go of its root
// window during the idle pass that asked for it.
TEST(RootWindowLife, EndDialogEndsTheLoopAtTheNextIdlePassEvenWhenThatFreesTheWindow)
{
    WindowServices services;
    FakeOSWindow os;
    int destroyed = 0;
    RCPtr<CountedWindow> window = CountedWindow::Create(&os, &destroyed);
    // The raw pointer stays usable by the test because the callback below drops the RCPtr.
    LRootWindow* raw = window.Get();
    // Runs inside EndModal, during the idle pass: detaches the native window and drops the last
    // reference, freeing the window from within its own pass.
    os.onEndModal = [&] {
        raw->DetachOSServices();
        window = nullptr;
    };
    // S_OK only queues the end; EndModal is not called yet.
    EXPECT_EQ(raw->EndDialog(7), S_OK);
    EXPECT_TRUE(os.endModal.empty()) << "not inside the handler that asked";
    raw->ProcessPostedNotifications(false);
    EXPECT_EQ(os.endModal, std::vector<int>{7});
    // The pass called EndModal(7) once, and the counter shows the window was freed during it.
    EXPECT_EQ(destroyed, 1);
}

TEST(RootWindowLife, AWindowHeldAfterItsNativeWindowWentCallsNothing)
{
    WindowServices services;
    std::vector<std::string> journal;
    RCPtr<LRootWindow> window;
    // The root outlives the native window and the window's hold on it, so its journal can be
    // checked at the end.
    RCPtr<Probe> root = MakeProbe(L"root", LayoutAt(0, 0, 300, 200), &journal);
    {
        FakeOSWindow os;
        window = LRootWindow::Create(nullptr, &os);
        window->SetRootControl(RCPtr<LControl>(root));
        // The default origin (100,50) plus the default 300 x 200 size.
        EXPECT_EQ(window->GetClientRectOnScreen(), RectT<int>(100, 50, 300, 200));
        // Detached while os still exists; after the block the window holds no native window.
        window->DetachOSServices();
    }
    // Each of these would reach the freed native window (ASan) if it were still called.
    EXPECT_EQ(window->GetClientRectOnScreen(), RectT<int>(100, 50, 300, 200)) << "the last known rectangle";
    EXPECT_EQ(window->EndDialog(1), E_FAIL);
    window->CloseDialog();
    EXPECT_FALSE(window->ProcessPostedNotifications(false));
    EXPECT_EQ(window->SetCursor(3), 0);
    EXPECT_EQ(window->GetMouseButtonState(), 0);
    PointT<int> pointer{5, 5};
    window->GetCursorPos(pointer);
    // With no native window the pointer reads (0,0), overwriting the (5,5) set before.
    EXPECT_EQ(pointer, PointT<int>(0, 0));
    window->OnMouseButton(MouseAction::Press, kMouseButtonLeft, 0, {10, 10}, 0);
    window->OnMouseWheel({10, 10}, 0, WheelDirection::AwayFromUser);
    window->SetTitle(L"title");
    window->Invalidate({0, 0, 10, 10});
    window->RefreshLayout();
    window->SetRootControl(nullptr);
    // None of these calls handed the root probe an event.
    EXPECT_TRUE(journal.empty());
}

// Only a control that takes edits may open the input method; any control may close it (a text
// box that loses the focus, the window going).
class EditTarget final : public LControl {
public:
    // A control with no parent named "edit" that says it takes edits.
    EditTarget() : LControl(nullptr, L"edit") {}
    bool IsEditTarget() const override { return true; }
};

TEST(RootWindowLife, TextInputIsStartedAndMovedOnlyForAnEditTarget)
{
    WindowServices services;
    FakeOSWindow os;
    RCPtr<LRootWindow> window = LRootWindow::Create(nullptr, &os);
    RCPtr<LControl> plain = MakeAt(L"plain", 0, 0, 10, 10);
    RCPtr<LControl> edit(new EditTarget());
    // Calls for the plain control, and a start for null, reach the native window not at all.
    window->StartTextInput(plain, {1, 2, 1, 14});
    window->SetTextInputCaret(plain, {3, 2, 1, 14});
    window->StartTextInput(nullptr, {1, 2, 1, 14});
    window->StartTextInput(edit, {4, 5, 1, 14});
    window->SetTextInputCaret(edit, {9, 5, 1, 14});
    window->StopTextInput();
    // Only edit's start and caret and the stop are recorded, each rectangle written as "x,y
    // widthxheight".
    EXPECT_EQ(os.textInput, (std::vector<std::string>{"start 4,5 1x14", "caret 9,5 1x14", "stop"}));
    window->DetachOSServices();
    window->StopTextInput(); // no native window left: nothing is called
}

TEST(RootWindowLife, BeforeANativeWindowTheClientIsTheDefaultRectangle)
{
    WindowServices services;
    RCPtr<LRootWindow> window = LRootWindow::Create();
    // Without a native window the client is 1024 x 768 at (0,0), and there is no modal loop to
    // end.
    EXPECT_EQ(window->GetClientRectOnScreen(), RectT<int>(0, 0, 1024, 768));
    EXPECT_EQ(window->EndDialog(7), E_FAIL);
}

// ---- the root control ----

class RootControl : public WindowTest {};

TEST_F(RootControl, TheRootFillsTheClientAndTakesTheFocusWhenTheWindowHasIt)
{
    // The root's layout is 300 x 200 at (0,0), matching the client; no title was sent.
    EXPECT_EQ(root->GetRect(), RectT<double>(0, 0, 300, 200));
    EXPECT_EQ(root->GetRootWindow(), window);
    EXPECT_TRUE(os.title.IsEmpty());

    // A window without the focus is asked for it instead.
    os.focused = false;
    // other's layout is 50 x 60 at (20,30), yet as root it is sized to the whole client below.
    RCPtr<Probe> other = MakeProbe(L"other", LayoutAt(20, 30, 50, 60), &journal);
    os.invalidated.clear();
    window->SetRootControl(RCPtr<LControl>(other));
    // The native window is not focused, so it is asked once for the focus.
    EXPECT_EQ(os.focusRequests, 1);
    EXPECT_EQ(other->GetRect(), RectT<double>(0, 0, 300, 200));
    EXPECT_FALSE(root->GetRootWindow()) << "the old root is closed";
    ASSERT_FALSE(os.invalidated.empty());
    // Installing the new root invalidates the whole client.
    EXPECT_EQ(os.invalidated.back(), RectT<int>(0, 0, 300, 200));
    window->SetRootControl(nullptr);
    EXPECT_FALSE(other->GetRootWindow());
    EXPECT_FALSE(window->GetRootControl());
}

// Setting the same root again used to close it and reinstall it closed.
TEST_F(RootControl, SettingTheSameRootAgainChangesNothing)
{
    RCPtr<Probe> child = Child(L"child", 0, 0, 10, 10);
    // child is focused and hovered; reinstalling the same root must keep both.
    window->SetFocusedControl(RCPtr<LControl>(child));
    window->SetHoverControl(RCPtr<LControl>(child));
    EXPECT_EQ(window->SetRootControl(RCPtr<LControl>(root)), S_OK);
    EXPECT_EQ(root->GetRootWindow(), window);
    EXPECT_TRUE(root->IsVisible());
    EXPECT_EQ(window->GetFocusedControl(), child);
    EXPECT_EQ(window->GetHoverControl(), child);
}

TEST_F(RootControl, ReplacingTheRootClearsTheInputStateAndReloadsTheWindowsHotKeys)
{
    RCPtr<Probe> child = Child(L"child", 0, 0, 10, 10);
    window->SetFocusedControl(RCPtr<LControl>(child));
    window->SetHoverControl(RCPtr<LControl>(child));
    window->SetCaptureControl(RCPtr<LControl>(child));
    // Losing and taking the focus again leaves child both focused and remembered before the root
    // is replaced.
    window->OnControlLostFocus(RCPtr<LControl>(child));
    window->SetFocusedControl(RCPtr<LControl>(child));
    window->GetHotKeys()->GetHotKeys().AddHotKey(KeyCode::Parse(L"ctrl VKEY_F5"), L"NID_OLD_KEY");

    RCPtr<LControlDescriptor> d = Describe(L"next", LayoutAt(0, 0, 10, 10));
    d->SetCreateFunction(&CreateControlOfClass<Probe>);
    // Made without a parent so it can become the root; the create function builds a Probe.
    RCPtr<Probe> next(static_cast<Probe*>(Make(d).Get()));
    // The hot keys are read from the new root's string table: a "GHK." entry becomes a window hot
    // key, an "LHK." entry does not.
    next->strings = LStringTable::Create({{L"GHK.NID_NEW_KEY", L"ctrl VKEY_F6"}, {L"LHK.NID_LOCAL", L"ctrl VKEY_F7"}});
    // The native window is not focused, so the new root is not given the focus.
    os.focused = false;
    window->SetRootControl(RCPtr<LControl>(next));

    EXPECT_FALSE(window->GetFocusedControl());
    EXPECT_FALSE(window->GetRememberedControl());
    EXPECT_FALSE(window->GetHoverControl());
    EXPECT_FALSE(window->GetCaptureControl());
    const HotKeyMap& keys = window->GetHotKeys()->GetHotKeys();
    EXPECT_FALSE(keys.HasHotKey(L"NID_OLD_KEY"));
    EXPECT_TRUE(keys.HasHotKey(L"NID_NEW_KEY"));
    EXPECT_FALSE(keys.HasHotKey(L"NID_LOCAL"));
}

// The tool tip owner belongs to the old tree like the hovered control, and goes with it.
TEST_F(RootControl, ReplacingTheRootLetsGoOfItsToolTipOwner)
{
    RCPtr<Probe> child = Child(L"child", 0, 0, 10, 10);
    child->toolTip = L"tip";
    window->SetHoverControl(RCPtr<LControl>(child));
    ASSERT_EQ(window->GetToolTipControl(), child);
    window->SetRootControl(nullptr);
    EXPECT_FALSE(window->GetToolTipControl());
}

TEST_F(RootControl, TheSizeIsConstrainedByTheRootsLimitsAndIsAtLeastOnePixel)
{
    // Width at least 150 and height at most 120, both from the root's own layout.
    root->GetLayout()->xMinSize = {SizeLimitKind::Self, WString(), 0, 150};
    root->GetLayout()->yMaxSize = {SizeLimitKind::Self, WString(), 0, 120};
    struct Case {
        PointT<int> proposed;
        PointT<int> allowed;
        bool changed;
    };
    // 200 x 100 fits and returns false; 100 x 100 has its width raised to 150; 200 x 300 has its
    // height cut to 120.
    for (const Case& c : {Case{{200, 100}, {200, 100}, false}, Case{{100, 100}, {150, 100}, true},
                          Case{{200, 300}, {200, 120}, true}}) {
        PointT<int> size = c.proposed;
        EXPECT_EQ(window->ConstrainClientSize(size), c.changed) << c.proposed.x << "x" << c.proposed.y;
        EXPECT_EQ(size, c.allowed) << c.proposed.x << "x" << c.proposed.y;
    }
    window->SetRootControl(nullptr);
    // With no root only the one-pixel floor holds: 0 x -5 becomes 1 x 1 and the call returns true.
    PointT<int> size{0, -5};
    EXPECT_TRUE(window->ConstrainClientSize(size));
    EXPECT_EQ(size, PointT<int>(1, 1));
}

TEST_F(RootControl, CloseAndEndDialogEndTheModalLoopAtTheNextIdlePass)
{
    // CloseDialog queues an end with result 0; two later passes call EndModal only once.
    window->CloseDialog();
    EXPECT_TRUE(os.endModal.empty());
    window->ProcessPostedNotifications(true);
    window->ProcessPostedNotifications(false);
    EXPECT_EQ(os.endModal, std::vector<int>{0}) << "once";
}

TEST_F(RootControl, TheCursorTheButtonsAndThePointerComeFromTheActiveWindowElseTheApplication)
{
    // A cursor of 0 installs the arrow loaded from the services (kArrow) and returns the native
    // window's previous 0; the next call returns that arrow.
    EXPECT_EQ(window->SetCursor(0), 0);
    EXPECT_EQ(os.cursor, WindowServices::kArrow) << "none means the arrow";
    EXPECT_EQ(window->SetCursor(5), WindowServices::kArrow);

    os.buttons = kMouseButtonLeft;
    services.buttons = kMouseButtonRight;
    os.pointer = {7, 8};
    services.cursor = {110, 60};
    services.modifiers = kModifierCtrl | kModifierAlt;
    PointT<int> pointer;
    EXPECT_EQ(window->GetMouseButtonState(), kMouseButtonLeft);
    window->GetCursorPos(pointer);
    EXPECT_EQ(pointer, PointT<int>(7, 8));
    // Inactive, the buttons come from the services, and the screen pointer (110,60) minus the
    // origin (100,50) gives (10,10).
    os.active = false;
    EXPECT_EQ(window->GetMouseButtonState(), kMouseButtonRight);
    window->GetCursorPos(pointer);
    EXPECT_EQ(pointer, PointT<int>(10, 10));
    EXPECT_EQ(window->GetModifiers(), kModifierCtrl | kModifierAlt);
}

TEST_F(RootControl, AClientRectangleGoesToTheNativeWindowOnlyWhenItDiffers)
{
    // The current client is at screen (100,50), 300 x 200, so the same rectangle gives S_FALSE and
    // nothing is sent.
    EXPECT_EQ(window->SetClientRect({100, 50, 300, 200}), S_FALSE);
    EXPECT_TRUE(os.clientRects.empty());
    // A different rectangle is sent once and the fake moves to it, so the screen rectangle reads
    // back as the new one.
    EXPECT_EQ(window->SetClientRect({0, 0, 400, 250}), S_OK);
    EXPECT_EQ(os.clientRects, std::vector<RectT<int>>{RectT<int>(0, 0, 400, 250)});
    EXPECT_EQ(window->GetClientRectOnScreen(), RectT<int>(0, 0, 400, 250));
}

// ---- dirty region ----

TEST_F(RootControl, InvalidationIsCutToTheClientAndAFullRepaintIsTakenFirst)
{
    os.invalidated.clear();
    // Wholly right of the client, wholly above and left of it, and zero width: each adds nothing.
    window->Invalidate({400, 0, 10, 10});
    window->Invalidate({-20, -20, 10, 10});
    window->Invalidate({0, 0, 0, 10});
    EXPECT_TRUE(os.invalidated.empty()) << "outside the client: nothing";
    // Cut to the client: x 290 to 300 and y 190 to 200 leave 10 x 10.
    window->Invalidate({290, 190, 50, 50});
    // Starts far right of the client with a right edge past INT_MAX; it adds nothing.
    window->Invalidate({INT_MAX - 5, 0, INT_MAX, 10});
    EXPECT_EQ(os.invalidated, std::vector<RectT<int>>{RectT<int>(290, 190, 10, 10)});

    LRegion region;
    // Taking hands the region over and empties it, so a second take is empty.
    window->TakeDirtyRegion(region);
    RegionEdges bounds;
    ASSERT_TRUE(region.GetBounds(bounds));
    EXPECT_EQ(bounds, (RegionEdges{0, 0, 300, 200})) << "what SetRootControl asked for is in it";
    window->TakeDirtyRegion(region);
    EXPECT_TRUE(region.IsEmpty());

    // The pending flag makes the next take the whole 300 x 200 client.
    window->SetFullRepaintPending();
    window->TakeDirtyRegion(region);
    ASSERT_TRUE(region.GetBounds(bounds));
    EXPECT_EQ(bounds, (RegionEdges{0, 0, 300, 200}));
    window->TakeDirtyRegion(region);
    EXPECT_TRUE(region.IsEmpty()) << "the flag was cleared";

    const int updates = os.updates;
    // RefreshLayout asks the native window for one immediate update and leaves a dirty region to
    // take.
    window->RefreshLayout();
    EXPECT_EQ(os.updates, updates + 1);
    window->TakeDirtyRegion(region);
    EXPECT_FALSE(region.IsEmpty());
}

// ---- painting ----

RCPtr<LVisualPartDescriptor> Fill(std::uint32_t argb)
{
    // A solid colour in a 1 x 1 part stretched to whatever area it is given.
    const RCPtr<LColorizer> colorizer =
        LColorizer::Create(L"fill", ColorType::Solid, ColorT<float>::FromARGB(argb), {}, 0, 0, 0, 0);
    return LVisualPartDescriptor::CreateWithSize(L"fill", colorizer, 1, 1, ResizeType::Stretch, 1.0f, {});
}

void Paint(RCPtr<Probe> control, std::uint32_t argb)
{
    RCPtr<LLookDescriptor> descriptor = LLookDescriptor::Create(L"filled");
    // The client part is docked on all four sides, so the colour covers the control's client area;
    // look 0 is then selected.
    constexpr int all = LDockedPart::kLeft | LDockedPart::kTop | LDockedPart::kRight | LDockedPart::kBottom;
    descriptor->SetClientPart(LDockedPart::Create(Fill(argb), all, 0, 0, 0, 0, false, 0, false, 0));
    control->AddLook(LLook::Create(descriptor, false));
    control->SetLook(0);
}

class Painting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The native client is 40 x 30 at screen (0,0), the same size as the render target, so
        // window and target pixels match.
        os.origin = {0, 0};
        os.size = {40, 30};
        window = LRootWindow::Create(RCPtr<LRenderer>(out.renderer.Get()), &os);
        root = MakeProbe(L"root", LayoutAt(0, 0, 40, 30), &journal);
        window->SetRootControl(RCPtr<LControl>(root));
    }
    // Lets go of the tree before the fixture's members are destroyed.
    void TearDown() override { window->SetRootControl(nullptr); }

    RCPtr<Probe> Loose(const wchar_t* name, double x, double y, double w, double h, int zOrder,
                       const RCPtr<LControl>& parent)
    {
        RCPtr<LLayoutDescriptor> layout = LayoutAt(x, y, w, h);
        // clipToParent off makes the control one drawn on the unclipped pass, the only pass Probe
        // journals, and zOrder sets its place there.
        layout->clipToParent = false;
        layout->zOrder = zOrder;
        return MakeProbe(name, layout, &journal, parent);
    }
    void PaintDirty()
    {
        LRegion region;
        // Takes the dirty region, paints it over the whole target and checks that Paint restored
        // every renderer state it saved.
        window->TakeDirtyRegion(region);
        out.StartWhole();
        window->Paint(region);
        EXPECT_TRUE(out.context->savedStates.empty());
        out.Finish();
    }

    std::vector<std::string> journal;
    WindowServices services;
    FakeOSWindow os;
    RenderTest::Window out{40, 30, true};
    RCPtr<LRootWindow> window;
    RCPtr<Probe> root;
};

TEST_F(Painting, ControlsOnTopAreDrawnInZOrderKeepingTheListedOrderForEqualOnes)
{
    // a and c have zOrder 5, b has 1: b is drawn first, then a and c in the order they were added.
    Paint(root, kBlue);
    RCPtr<Probe> panel = MakeProbe(L"panel", LayoutAt(0, 0, 20, 20), &journal, RCPtr<LControl>(root));
    Loose(L"a", 0, 0, 5, 5, 5, RCPtr<LControl>(panel));
    Loose(L"b", 5, 0, 5, 5, 1, RCPtr<LControl>(panel));
    Loose(L"c", 10, 0, 5, 5, 5, RCPtr<LControl>(panel));
    journal.clear();
    PaintDirty();
    EXPECT_EQ(journal, (std::vector<std::string>{"b:draw", "a:draw", "c:draw"}));
}

// A control on top sits where its parent's client area is, even outside the parent, and is
// cut only to the paint's window area.
TEST_F(Painting, AControlOnTopIsDrawnAtItsParentsOriginOutsideTheParent)
{
    Paint(root, kBlue);
    // panel spans 10 to 20 on both axes and scrolls 2 to the left, so loose at (12,5) sized 10 x 4
    // lands at x 10 + 12 - 2 = 20 to 30 and y 15 to 19.
    RCPtr<Probe> panel = MakeProbe(L"panel", LayoutAt(10, 10, 10, 10), &journal, RCPtr<LControl>(root));
    panel->SetScrollOffset({2, 0});
    RCPtr<Probe> loose = Loose(L"loose", 12, 5, 10, 4, 0, RCPtr<LControl>(panel));
    Paint(loose, kRed);
    PaintDirty();
    EXPECT_EQ(out.Pixel(9, 9), kBlue);
    EXPECT_EQ(out.Pixel(20, 15), kRed) << "outside its parent, which ends at x 20";
    EXPECT_EQ(out.Pixel(29, 18), kRed);
    EXPECT_EQ(out.Pixel(30, 15), kBlue) << "x 10 + 12 - 2 + 10";
    EXPECT_EQ(out.Pixel(25, 19), kBlue) << "y 10 + 5 + 4";
}

TEST_F(Painting, APaintInsideAnotherOnlyAsksForAFullRepaint)
{
    Paint(root, kBlue);
    LRegion region;
    window->TakeDirtyRegion(region);
    // A CAutoClip is open on the renderer while Paint runs: nothing is drawn and the native window
    // gets one full invalidation.
    out.StartWhole();
    {
        CAutoClip nested(RCPtr<LRenderer>(out.renderer.Get()));
        window->Paint(region);
    }
    out.Finish();
    EXPECT_EQ(os.invalidateAll, 1);
    EXPECT_EQ(out.Pixel(5, 5), 0u) << "nothing drawn";

    // Only the part of the region's bounds over the root is drawn.
    LRegion part;
    // A region over 0 to 10 on both axes: (5,5) is painted and (15,15) is left at zero.
    part.AddRect(0, 0, 10, 10);
    out.StartWhole();
    window->Paint(part);
    out.Finish();
    EXPECT_EQ(out.Pixel(5, 5), kBlue);
    EXPECT_EQ(out.Pixel(15, 15), 0u);
}

}
}
