/*
 * Builds a headless test world for the stock controls. It installs fixed text metrics once per
 * process and uses a stub native window that records what the root window asks of it and converts
 * points by its client origin. It also provides a test application on a manual clock, skin XML
 * builders, a notification recorder, key and in-code descriptor helpers, and the fixture. SetUp
 * registers resources, string tables, stock classes and "Test.Plain", parses the base skin and
 * selects it, then builds the root window and the "root" control from that skin. Tests drive
 * pointer input through the root window while mirroring pointer and buttons on the stub, and Idle
 * moves the clock before flushing posted notifications.
 */
#include "ControlsTestHarness.h"

#include "Resources/BuiltInResources.h"

namespace ControlsTest {

QNRESULT FixedMetricRenderer::GetFontMetrics(const RCPtr<LFont>&, int& lineHeight, int& ascent, int& descent)
{
    lineHeight = kLineHeight;
    // The ascent is negative, as a top offset from the baseline; MeasureText's rectangle starts at
    // the same -10.
    ascent = -10;
    descent = 2;
    return S_OK;
}

RectT<float>& FixedMetricRenderer::MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>&)
{
    // The width is 7 px per character, so "abc" measures 21 wide and 12 high, starting 10 above
    // the baseline.
    out = {0.0f, -10.0f, kCharacterWidth * float(text.GetLength()), float(kLineHeight)};
    return out;
}

void InstallFixedMetrics()
{
    // A function-local static is initialized once, so each fixture's SetUp can call this while the
    // renderer is installed only on the first call.
    static const bool installed = [] {
        SetDefaultMeasurementRenderer(RCPtr<LMeasurementRenderer>(new FixedMetricRenderer()));
        return true;
    }();
    (void)installed;
}

// ---- the stub window ----

QNRESULT StubWindow::SetTitle(const WString& text)
{
    title = text;
    return S_OK;
}

QNRESULT StubWindow::InvalidateAll()
{
    ++invalidations;
    return S_OK;
}

QNRESULT StubWindow::InvalidateRect(const RectT<int>&)
{
    ++invalidations;
    return S_OK;
}

void StubWindow::ScreenToClient(PointT<int>& out, const PointT<int>& screen)
{
    // With the default client origin (100, 100), screen (150, 130) becomes client (50, 30);
    // ClientToScreen below adds the origin back.
    out = {screen.x - client.x, screen.y - client.y};
}

void StubWindow::ClientToScreen(PointT<int>& out, const PointT<int>& point)
{
    out = {point.x + client.x, point.y + client.y};
}

QNRESULT StubWindow::SetClientRect(const RectT<int>& screenRect)
{
    // The origin is kept so that point conversion follows it, while GetClientRect still reports
    // the area at (0, 0).
    client = screenRect;
    return S_OK;
}

int StubWindow::SetCursor(int next)
{
    // Hands back the cursor it replaced, so a caller can restore it later.
    const int previous = cursor;
    cursor = next;
    return previous;
}

// ---- the application ----

TestApplication::TestApplication(const RCPtr<LControlFactory>& factory)
    : LApplicationBase(factory, nullptr, L"tolvar-updater", 0x0409)
{
    // The body runs after the member clock is constructed, so the base receives a built clock; it
    // could not be handed over in the base initializer.
    SetClock(clock);
}

std::string TestSkin(const std::string& subControls, const std::string& lookLists)
{
    const std::string face = R"(<TextProperties TextLeftRel="0" TextLeftAbs="4" TextRightRel="1" TextRightAbs="-4"
        TextHAlign="0" TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5"
        TextForegroundPart="Ink"/>)";
    std::string buttonLooks;
    // Fourteen entries of the same look, indices 0 to 13, to fill the NumLooks="14" that
    // "Test.Button" declares.
    for (int i = 0; i < 14; ++i)
        buttonLooks += "<Look Name=\"Test.Face\" Index=\"" + std::to_string(i) + "\"/>";
    // The caller's look lists are spliced inside LookLists and its sub-controls after "root"
    // inside the skin, so a malformed fragment makes UseSkin's parse fail.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Quendra_Skin_Definitions><Application Name="Corvane">
  <Colorizers>
    <Colorizer Name="Ink" ColorType="SolidFill" Color="0xFFFFFFFF"/>
    <Colorizer Name="Fill" ColorType="SolidFill" Color="0xFF2F8CFF"/>
  </Colorizers>
  <Parts>
    <Part Name="Ink" ColorizerName="Ink" Width="1" Height="1" ResizeType="Stretch"/>
    <Part Name="Fill" ColorizerName="Fill" Width="1" Height="1" ResizeType="Stretch"/>
    <Part Name="Test.Icon0" ImageFile="::CorvaneSpriteSheet.png" ImageLocX="0" ImageLocY="0" Width="4" Height="4" ResizeType="Stretch"/>
    <Part Name="Test.Icon1" ImageFile="::CorvaneSpriteSheet.png" ImageLocX="4" ImageLocY="0" Width="4" Height="4" ResizeType="Stretch"/>
    <Part Name="Test.Icon2" ImageFile="::CorvaneSpriteSheet.png" ImageLocX="8" ImageLocY="0" Width="4" Height="4" ResizeType="Stretch"/>
  </Parts>
  <Looks>
    <Look Name="Test.Face"><ClientPart Name="Fill" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>)" +
           face + R"(</Look>
    <Look Name="Test.Icons"><ClientPart Name="Fill" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <NonClientParts>
        <NonClientPart Name="Test.Icon0" OffsetLeft="0" OffsetTop="0"/>
        <NonClientPart Name="Test.Icon1" OffsetLeft="4" OffsetTop="0"/>
        <NonClientPart Name="Test.Icon2" OffsetLeft="8" OffsetTop="0"/>
      </NonClientParts>
    </Look>
  </Looks>
  <LookLists>
    <LookList Name="Test.Button" NumLooks="14">)" +
           buttonLooks + R"(</LookList>
    <LookList Name="Test.Label" NumLooks="1"><Look Name="Test.Face" Index="0"/></LookList>
    <LookList Name="Test.Plain" NumLooks="1"><Look Name="Test.Face" Index="0"/></LookList>
)" + lookLists + R"(
  </LookLists>
  <Skins><Skin Name="Test">
    <SubControl Class="Test.Plain" Name="root" XSizeAbs="400" YSizeAbs="311">
      <Skin Name="root" LookList="Test.Plain"/>
    </SubControl>
)" + subControls +
           R"(
  </Skin></Skins>
</Application></Quendra_Skin_Definitions>)";
}

const char* const kScrollBarLookLists = R"(
    <LookList Name="Test.Channel" NumLooks="3">
      <Look Name="Test.Face" Index="0"/><Look Name="Test.Face" Index="1"/><Look Name="Test.Face" Index="2"/>
    </LookList>)";

std::string ScrollBarSkin(const std::string& name, bool vertical, const std::string& placement)
{
    // For a vertical bar, lengths run along Y and the parts take their thickness from X; a
    // horizontal bar swaps the two.
    const std::string along = vertical ? "Y" : "X";
    const std::string across = vertical ? "X" : "Y";
    // A size rule's absolute part defaults to 16 (40 on Y): relative sizes spell out their 0.
    const std::string fill = across + "SizeToControl=\"Client\" " + across + "SizeRel=\"1\" " + across + "SizeAbs=\"0\"";
    // "inc" sits at relative position 1 with placement anchor 1, so its far edge meets the bar's
    // end. The channel's position is given relative to "dec" and its size relative to "inc".
    return R"(<SubControl Class="Framework.ScrollBar" Name=")" + name + "\" " + placement + R"(>
      <Skin Name=")" + name + R"(" LookList="Test.Plain">
        <SubControl Class="Framework.Button" Name="dec" )" + fill + " " + along + R"(SizeAbs="12">
          <Skin Name="dec" LookList="Test.Button"/>
        </SubControl>
        <SubControl Class="Framework.Button" Name="inc" )" + fill + " " + along + "PositionRel=\"1\" " + along +
           "PlacementAnchor=\"1\" " + along + R"(SizeAbs="12">
          <Skin Name="inc" LookList="Test.Button"/>
        </SubControl>
        <SubControl Class="Framework.ScrollChannel" Name="channel" )" + fill + " " + along +
           "PositionToControl=\"dec\" " + along + "PositionRel=\"1\" " + along + "SizeToControl=\"inc\" " + along +
           R"(SizeAbs="0">
          <Skin Name="channel" LookList="Test.Channel">
            <SubControl Class="Framework.Button" Name="thumb" )" + fill + " " + along + R"(SizeAbs="12">
              <Skin Name="thumb" LookList="Test.Button"/>
            </SubControl>
          </Skin>
        </SubControl>
      </Skin>
    </SubControl>)";
}

RCPtr<NotificationLog> NotificationLog::Listen(const RCPtr<LControl>& control,
                                               std::initializer_list<const wchar_t*> nids)
{
    RCPtr<NotificationLog> log(new NotificationLog());
    // One log is subscribed once per id, so Count can tell the ids apart while ids keeps their
    // shared arrival order.
    for (const wchar_t* nid : nids)
        control->AddClient(RCPtr<LNotificationReceiver>(log.Get()), nid);
    return log;
}

QNRESULT NotificationLog::Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    // Every arrival is appended, so duplicates stay in the record and are counted separately.
    ids.push_back(notification->nid);
    return S_OK;
}

int NotificationLog::Count(const wchar_t* nid) const
{
    int count = 0;
    for (const std::wstring& id : ids)
        count += id == nid ? 1 : 0;
    return count;
}

RCPtr<LKeyParam> KeyDown(int virtualKey, std::uint32_t modifierBits)
{
    KeyCode key;
    // The virtual key goes in bits 16 and up, above the key-down flag and the modifier bits; the
    // up arrow, 38, becomes 38 × 65536 there.
    key.code = KeyCode::kKeyDown | (std::uint32_t(virtualKey) << 16) | modifierBits;
    return LKeyParam::Create(key, 0);
}

RCPtr<LControlDescriptor> DescribeInCode(const wchar_t* name, double x, double y, double width, double height,
                                         LControlCreateFunction create, LControlDescriptor* parent)
{
    RCPtr<LLayoutDescriptor> layout = LLayoutDescriptor::Create();
    layout->xPosition.abs = x;
    layout->yPosition.abs = y;
    // Both sizes are absolute pixels relative to the control itself, with no relative part.
    layout->xSize = {SizeKind::Self, WString(), 0, width};
    layout->ySize = {SizeKind::Self, WString(), 0, height};
    RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(L"Test.InCode", name, parent);
    descriptor->SetLayout(layout);
    descriptor->SetCreateFunction(create);
    // Appending to the parent's children means creating the parent also creates this description.
    if (parent)
        parent->GetChildren().AddItem(descriptor);
    return descriptor;
}

// ---- the fixture ----

void ControlsTest::SetUp()
{
    InstallFixedMetrics();
    Platform::Resources::RegisterBuiltInResources();
    factory = LControlFactory::Create(L"Corvane");
    // A fatal assertion returns from SetUp and gtest skips the test body; TearDown's null checks
    // cover a fixture that stopped here.
    ASSERT_EQ(factory->LoadStringTables(L"::APP_STRINGS", L"::FRAMEWORK_STRINGS", 0x0409), S_OK);
    app = RCPtr<TestApplication>(new TestApplication(factory));
    app->RegisterStockClasses();
    factory->RegisterControlCreateFunction(L"Test.Plain", &CreateStockControl<LControl>);
    // The base skin holds only "root"; tests call UseSkin again to add their own controls.
    UseSkin("");
    app->SetSkin(factory->GetCurrentSkinIndex());

    window = LRootWindow::Create(nullptr, &stub);
    app->AddRootWindow(window);
    RCPtr<LControl> made;
    // The root control has no parent control; the window takes it as its root just below.
    CreateControl(factory, made, nullptr, factory->FindControlDescriptor(L"root"));
    ASSERT_TRUE(made);
    root = made;
    window->SetRootControl(root);
}

void ControlsTest::TearDown()
{
    // The root is closed before it is unhooked from the window. The window leaves the application
    // before the stub is detached from it.
    if (root)
        root->Close();
    if (window) {
        window->SetRootControl(nullptr);
        if (app)
            app->RemoveRootWindow(window);
        window->DetachOSServices();
    }
    root = nullptr;
    window = nullptr;
    app = nullptr;
    factory = nullptr;
}

void ControlsTest::UseSkin(const std::string& subControls, const std::string& lookLists)
{
    const std::string document = TestSkin(subControls, lookLists);
    // On failure the message carries the XML line the factory stopped at.
    ASSERT_EQ(factory->ParseXML(document.c_str(), document.size()), S_OK)
        << "line " << factory->GetLastXMLErrorLine();
}

RCPtr<LControl> ControlsTest::Create(const wchar_t* name, const RCPtr<LControl>& parent)
{
    RCPtr<LControl> made;
    // A null parent falls back to the fixture's root control.
    CreateControl(factory, made, parent ? parent : root, factory->FindControlDescriptor(name));
    return made;
}

void ControlsTest::Idle(std::uint32_t ms)
{
    // The clock moves first, so posted notifications and the idle pass see the new time.
    app->clock.Advance(ms);
    window->ProcessPostedNotifications(true);
}

void ControlsTest::MoveTo(int x, int y)
{
    // The stub's pointer is set before the event, so a GetCursorPos made while handling it agrees
    // with the event.
    stub.pointer = {x, y};
    window->OnMouseMove({x, y}, 0, 0);
}

void ControlsTest::Press(int x, int y, int button)
{
    stub.pointer = {x, y};
    // The held buttons are updated before the press and cleared before the release, so
    // GetMouseButtons matches the event being delivered.
    stub.buttons |= button;
    window->OnMouseButton(MouseAction::Press, button, 0, {x, y}, 0);
}

void ControlsTest::Release(int x, int y, int button)
{
    stub.pointer = {x, y};
    stub.buttons &= ~button;
    window->OnMouseButton(MouseAction::Release, button, 0, {x, y}, 0);
}

PointT<int> ControlsTest::CentreOf(const RCPtr<LControl>& control) const
{
    RectT<double> rect;
    control->GetRectInRootWindow(rect);
    // Converting to int truncates toward zero: a rect at x 10 with width 5 gives 12.5, which
    // becomes 12.
    return {int(rect.x + rect.width / 2), int(rect.y + rect.height / 2)};
}

}
