// Controls made from skin descriptions: the creation steps, create-parameters, text, value and
// fonts, the factory's creation operations, re-applying a skin, and the program's own skin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ControlTestHarness.h"
#include "support/Text.h"
#include "Platform/Resources/EmbeddedResources.h"
#include "Resources/BuiltInResources.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Graphics/Font.h"

namespace ControlBaseTest {
namespace {

// Tables are keyed by application or class, then by control name. "App|top" feeds the top control
// and "Test.Top|x" feeds x. LCID 9 matches the 9 passed to LoadStringTables. LHK entries give the
// hot keys NID_TOP_KEY and NID_X_KEY, and tilde's label is a bare "~".
const char* kStrings = R"(<Quendra_StringTable_Definitions><Application Name="App"/>
  <StringTable ID="App|top"><String ID="LABEL"><Locale LCID="9">Top label</Locale></String>
    <String ID="TOOLTIP"><Locale LCID="9">Top tip</Locale></String>
    <String ID="LHK.NID_TOP_KEY"><Locale LCID="9">ctrl VKEY_F6</Locale></String></StringTable>
  <StringTable ID="Test.Top|x"><String ID="LABEL"><Locale LCID="9">Label x</Locale></String>
    <String ID="LHK.NID_X_KEY"><Locale LCID="9">ctrl VKEY_F5</Locale></String></StringTable>
  <StringTable ID="Test.Top|tilde"><String ID="LABEL"><Locale LCID="9">~</Locale></String></StringTable>
</Quendra_StringTable_Definitions>)";

// Skin One builds top at 200×100 with five children. Two of its create-parameters carry stray
// spaces or trailing text. "deferred" is not built, "loose" is unclipped, and "bare" has no skin
// of its own. Skin Two keeps only tilde and loose, so reapplying it drops x.
const char* kSkins = R"(<Quendra_Skin_Definitions><Skins>
<Skin Name="One">
  <SubControl Class="Test.Top" Name="top" XSizeAbs="200" YSizeAbs="100" IsVisible="False">
    <CreateParamList>
      <CreateParam ID="INITIAL_VALUE"> 0.25xyz</CreateParam>
      <CreateParam ID="NOT_FOCUSABLE"> TRUE </CreateParam>
    </CreateParamList>
    <Skin Name="top">
      <SubControl Class="Framework.Control" Name="x" XSizeAbs="10" YSizeAbs="10"/>
      <SubControl Class="Framework.Control" Name="tilde" XSizeAbs="10" YSizeAbs="10"/>
      <SubControl Class="Framework.Control" Name="deferred">
        <CreateParamList><CreateParam ID="DEFER_CREATE">True</CreateParam></CreateParamList>
      </SubControl>
      <SubControl Class="Framework.Control" Name="loose" ClipToParent="False"/>
      <SubControl Class="Framework.Control" Name="bare"/>
    </Skin>
  </SubControl>
</Skin>
<Skin Name="Two">
  <SubControl Class="Test.Top" Name="top" XSizeAbs="300" YSizeAbs="150">
    <Skin Name="top">
      <SubControl Class="Framework.Control" Name="tilde" XSizeAbs="10" YSizeAbs="10"/>
      <SubControl Class="Framework.Control" Name="loose" ClipToParent="False"/>
    </Skin>
  </SubControl>
</Skin>
</Skins></Quendra_Skin_Definitions>)";

class ControlCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The string table is registered under the name CREATION_STRINGS and loaded as
        // "::CREATION_STRINGS". TearDown unregisters it so the next test starts without it.
        Platform::Resources::Register("QNXML", "CREATION_STRINGS", kStrings, std::strlen(kStrings));
        services.factory = LControlFactory::Create(L"App");
        ASSERT_EQ(services.factory->LoadStringTables(L"::CREATION_STRINGS", L"::NO_FRAMEWORK_STRINGS", 9), S_OK);
        ASSERT_EQ(services.factory->ParseXML(kSkins, 0), S_OK);
        services.factory->SetCurrentSkinIndex(0);
        // Both classes the skins name build a plain LControl.
        for (const wchar_t* name : {L"Test.Top", L"Framework.Control"})
            services.factory->RegisterControlCreateFunction(name, &CreateControlOfClass<LControl>);
        services.defaultFont = LFont::GetFont(L"Test Face", 10.0f, 0);
        // The fake window is also the services' main window.
        window = FakeRootWindow::Create();
        services.mainWindow = window;
    }
    void TearDown() override
    {
        // Detaching the root control lets the window give up the control tree.
        if (window)
            window->SetRootControl(nullptr);
        Platform::Resources::Unregister("QNXML", "CREATION_STRINGS");
    }

    RCPtr<LControl> CreateTop()
    {
        RCPtr<LControl> top;
        // Builds the control described as "top" for the window, then makes it the window's root.
        CreateControlFromSkin(services.factory, top, L"top", window);
        window->SetRootControl(top);
        return top;
    }

    FakeServices services;
    RCPtr<FakeRootWindow> window;
};

TEST_F(ControlCreation, ATopControlIsBuiltFromItsDescriptionAndShown)
{
    RCPtr<LControl> top = CreateTop();
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->IsCreated());
    EXPECT_TRUE(top->IsVisible());
    // The shared description is marked visible too.
    EXPECT_TRUE(services.factory->FindControlDescriptor(L"top")->GetLayout()->isVisible);
    // This comes from " 0.25xyz": the leading space and trailing letters are ignored.
    EXPECT_EQ(top->GetValue(), 0.25);
    EXPECT_TRUE(top->IsNotFocusable());
    EXPECT_TRUE(top->GetText() == L"Top label");
    WString tip;
    top->GetToolTipText(tip);
    EXPECT_TRUE(tip == L"Top tip");
    // The window's title follows the top control's label.
    EXPECT_TRUE(window->GetTitle() == L"Top label");
    EXPECT_EQ(top->GetRect(), RectT<double>(0, 0, 200, 100));

    EXPECT_TRUE(top->FindChildControl(L"x"));
    EXPECT_TRUE(top->FindChildControl(L"x")->GetText() == L"Label x");
    EXPECT_FALSE(top->FindChildControl(L"deferred"));
    // The four children are x, tilde, loose and bare; deferred is not created.
    EXPECT_EQ(top->GetChildren().GetCount(), 4);
    EXPECT_EQ(top->GetUnclippedDescendants(), 1);
    // A description without skin makes a control without looks.
    EXPECT_EQ(top->FindChildControl(L"bare")->GetLookCount(), 0);
    top->Close();
}

TEST_F(ControlCreation, ReapplyingASkinKeepsTextAndTheChildrenStillNamed)
{
    RCPtr<LControl> top = CreateTop();
    RCPtr<LControl> x = top->FindChildControl(L"x");
    RCPtr<LControl> loose = top->FindChildControl(L"loose");
    RCPtr<LControl> tilde = top->FindChildControl(L"tilde");
    EXPECT_EQ(top->ChangeText(L"changed"), S_OK);
    // Setting the same text again reports S_FALSE: no change.
    EXPECT_EQ(top->ChangeText(L"changed"), S_FALSE);

    services.factory->SetCurrentSkinIndex(1);
    // Index 1 is skin Two.
    EXPECT_EQ(ReapplySkin(services.factory, top), S_OK);
    // Text set at run time survives the reapply rather than being reset to the skin's label.
    EXPECT_TRUE(top->GetText() == L"changed");
    EXPECT_TRUE(tilde->GetText() == L"~");
    EXPECT_EQ(top->GetValue(), 0.25);
    // x is not in skin Two, so it is detached rather than kept.
    EXPECT_EQ(x->GetParent(), nullptr);
    EXPECT_FALSE(top->FindChildControl(L"x"));
    // Children named in both skins stay the same objects.
    EXPECT_EQ(top->FindChildControl(L"loose"), loose);
    EXPECT_EQ(top->FindChildControl(L"tilde"), tilde);
    EXPECT_EQ(top->GetUnclippedDescendants(), 1);
    // A root control keeps its window's rectangle and fills it: the new skin's size is not used.
    EXPECT_EQ(window->GetClientRectOnScreen(), RectT<int>(0, 0, 200, 100));
    EXPECT_EQ(top->GetRect(), RectT<double>(0, 0, 200, 100));
    top->Close();
}

TEST_F(ControlCreation, FactoryOperationsWithoutWhatTheyNeed)
{
    RCPtr<LControl> out = MakeAt(L"previous", 0, 0, 1, 1);
    // Each call lacks something it needs: a descriptor, a layout, a known name, or a control. None
    // of them succeeds.
    EXPECT_FALSE(CreateControl(services.factory, out, nullptr, nullptr));
    RCPtr<LControlDescriptor> noLayout = LControlDescriptor::Create(L"Test.Top", L"n", nullptr);
    EXPECT_FALSE(CreateControl(services.factory, out, nullptr, noLayout));
    EXPECT_FALSE(CreateControlFromSkin(services.factory, out, L"nothing", window));
    EXPECT_EQ(ReapplySkin(services.factory, nullptr), E_FAIL);
    EXPECT_EQ(ReapplySkin(services.factory, MakeAt(L"unknown", 0, 0, 1, 1)), E_FAIL);

    RCPtr<LControlDescriptor> unknown = LControlDescriptor::Create(L"No.Such", L"n", nullptr);
    unknown->SetLayout(LLayoutDescriptor::Create());
    // An unknown class throws instead of returning false.
    EXPECT_THROW(CreateControl(services.factory, out, nullptr, unknown), std::runtime_error);
}

struct InitialValueCase {
    const wchar_t* text;
    double value;
    std::size_t notifications;
};

TEST_F(ControlCreation, InitialValueIsAPlainDecimal)
{
    // "7" is clamped to 1.0. " +.5e0x" reads as 0.5, so a leading space, a sign, an exponent and
    // trailing letters are accepted. nan, inf and abc leave 0 and send no notification.
    for (const InitialValueCase& c : {InitialValueCase{L"0.25", 0.25, 1}, InitialValueCase{L"7", 1.0, 1},
                                      InitialValueCase{L" +.5e0x", 0.5, 1}, InitialValueCase{L"nan", 0, 0},
                                      InitialValueCase{L"inf", 0, 0}, InitialValueCase{L"abc", 0, 0}}) {
        RCPtr<LControlDescriptor> d = Describe(L"v", LayoutAt(0, 0, 1, 1));
        d->SetCreateParams(LStringTable::Create({{L"INITIAL_VALUE", c.text}}));
        RCPtr<LControl> control(new LControl(nullptr, L"v"));
        // The recorder is listening before ReadCreateParameters, so it catches any value change
        // made while reading.
        RCPtr<Recorder> values = Recorder::Listen(control, kNidValueChange);
        control->ApplyControlDescriptor(d);
        control->ReadCreateParameters();
        EXPECT_EQ(control->GetValue(), c.value) << QNTest::Narrow(WString(c.text));
        EXPECT_EQ(values->received.size(), c.notifications) << QNTest::Narrow(WString(c.text));
    }
}

TEST_F(ControlCreation, ValueIsClampedAnnouncedOnceAndMapped)
{
    RCPtr<LControl> control = MakeAt(L"v", 0, 0, 1, 1);
    RCPtr<Recorder> values = Recorder::Listen(control, kNidValueChange);
    // The expected numbers fit a geometric mapping: 1 · (100 / 1)^0.5 = 10. With this last
    // argument, a minimum of 0 is refused below.
    EXPECT_EQ(control->SetValueMapping(1, 100, 1), S_OK);
    EXPECT_EQ(control->SetValue(0.5), 0.5);
    // The same value again sends no notification, and NaN is ignored and leaves 0.5, so only one
    // notification is recorded.
    EXPECT_EQ(control->SetValue(0.5), 0.5);
    EXPECT_EQ(control->SetValue(std::numeric_limits<double>::quiet_NaN()), 0.5);
    ASSERT_EQ(values->received.size(), 1u);
    RCPtr<LValueParam> param = RCPtr<LValueParam>::DynamicCast(values->received[0]);
    ASSERT_TRUE(param);
    EXPECT_DOUBLE_EQ(param->mappedValue, 10.0);
    EXPECT_DOUBLE_EQ(control->MapValueToNormalized(10), 0.5);
    // A value above 1 is clamped to 1.0.
    EXPECT_EQ(control->SetValue(3), 1.0);
    EXPECT_EQ(control->SetValueMapping(0, 100, 1), E_INVALIDARG);
    // With equal ends, 5 maps to 0.
    EXPECT_EQ(control->SetValueMapping(5, 5, 0), S_OK);
    EXPECT_EQ(control->MapValueToNormalized(5), 0.0);
}

TEST_F(ControlCreation, ARelativeFontFollowsItsParent)
{
    RCPtr<LControlDescriptor> parentDescription = Describe(L"p", LayoutAt(0, 0, 100, 100));
    RCPtr<LSkinDescriptor> parentSkin = LSkinDescriptor::Create(L"p");
    parentSkin->fontName = L"Test Face";
    parentSkin->fontSize = 16;
    parentSkin->fontStyle = 0;
    parentDescription->SetSkin(parentSkin);
    RCPtr<LControlDescriptor> childDescription = Describe(L"c", LayoutAt(0, 0, 10, 10), parentDescription.Get());
    RCPtr<LSkinDescriptor> childSkin = LSkinDescriptor::Create(L"c");
    childSkin->fontInheritsFromParent = true;
    childSkin->fontSizeIsRelative = true;
    // Half of the parent's 16 gives 8. After the parent changes to 20, the child follows to 10.
    childSkin->fontSize = 0.5f;
    childDescription->SetSkin(childSkin);

    RCPtr<LControl> parent = Make(parentDescription);
    RCPtr<LControl> child = parent->FindChildControl(L"c");
    ASSERT_TRUE(child && child->GetFont());
    EXPECT_EQ(child->GetFont()->GetSize(), 8.0f);
    EXPECT_EQ(parent->SetFont(L"Test Face", 20, 0, false), S_OK);
    EXPECT_EQ(child->GetFont()->GetSize(), 10.0f);

    // Without any font to inherit from, a font that needs one is refused and the old one kept.
    services.defaultFont = nullptr;
    RCPtr<LControl> orphan = MakeAt(L"o", 0, 0, 1, 1);
    EXPECT_FALSE(orphan->GetFont());
    EXPECT_EQ(orphan->SetFont(L"Test Face", 9, 0, false), S_OK);
    EXPECT_EQ(orphan->SetFont(L"", 12, 0, false), E_FAIL);
    EXPECT_EQ(orphan->ApplyFont(nullptr), E_INVALIDARG);
    EXPECT_EQ(orphan->GetFont()->GetSize(), 9.0f);
}

TEST_F(ControlCreation, IdleRequestsMadeBeforeTheWindowSubscribeWhenItComes)
{
    RCPtr<LControl> top = MakeAt(L"top", 0, 0, 10, 10);
    RCPtr<LControl> child = MakeAt(L"child", 0, 0, 5, 5, top);
    // Requested before the control has a window, the subscription is made only when the window
    // takes the control tree.
    EXPECT_EQ(child->StartIdleNotifications(), S_OK);
    EXPECT_FALSE(window->IsClientRegistered(RCPtr<LNotificationReceiver>(child.Get())));
    window->SetRootControl(top);
    EXPECT_TRUE(window->IsClientRegistered(RCPtr<LNotificationReceiver>(child.Get())));
    top->Close();
    // After Close the root control no longer reports a root window.
    EXPECT_FALSE(window->GetRootControl()->GetRootWindow());
}

TEST_F(ControlCreation, LocalHotKeysListenForSiblingKeysOnlyUnderAParent)
{
    RCPtr<LControl> top = CreateTop();
    RCPtr<LControl> x = top->FindChildControl(L"x");
    EXPECT_TRUE(top->HasHotKey(L"NID_TOP_KEY"));
    EXPECT_TRUE(x->HasHotKey(L"NID_X_KEY"));
    // The parent registers x as a client for x's hot key. top has no parent, so it makes no
    // subscription of its own.
    EXPECT_TRUE(top->IsClientRegistered(RCPtr<LNotificationReceiver>(x.Get())));
    // Without hot keys, no listening.
    EXPECT_FALSE(top->IsClientRegistered(RCPtr<LNotificationReceiver>(top->FindChildControl(L"tilde").Get())));
    EXPECT_EQ(top->GetSubscriptionCount(), 0);
    top->Close();
}

// Hears its condition changes.
class ConditionWatcher : public LControl {
public:
    using LControl::LControl;
    // Records each (previous, current) pair of condition bits.
    void OnConditionsChange(const RCPtr<LConditionsParam>& param) override
    {
        changes.push_back({param->previousConditions, param->currentConditions});
    }
    std::vector<std::pair<int, int>> changes;
};

TEST_F(ControlCreation, TheStartingConditionsAreNotAnnounced)
{
    RCPtr<LControlDescriptor> d = Describe(L"w", LayoutAt(0, 0, 10, 10));
    d->SetCreateFunction(&CreateControlOfClass<ConditionWatcher>);
    auto watcher = RCPtr<ConditionWatcher>::DynamicCast(Make(d));
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->changes.empty());
    watcher->SetEnabled(false);
    ASSERT_EQ(watcher->changes.size(), 1u);
    // Disabling clears only CONDITION_ENABLED; CONDITION_VISIBLE is still set before and after.
    EXPECT_EQ(watcher->changes[0].first, CONDITION_ENABLED | CONDITION_VISIBLE);
    EXPECT_EQ(watcher->changes[0].second, CONDITION_VISIBLE);
}

TEST_F(ControlCreation, NothingIsHandledBeforeTheControlIsMade)
{
    RCPtr<LControl> top(new LControl(nullptr, L"top"));
    top->ApplyControlDescriptor(Describe(L"top", LayoutAt(0, 0, 10, 10)));
    // top is initialized but never marked created, so the close of its removed child stays pending
    // through Idle until SetCreated.
    top->Initialize();
    window->SetRootControl(top);
    RCPtr<LControl> child = MakeAt(L"child", 0, 0, 1, 1, top);
    top->RemoveChildControl(child);
    Idle(services, *window);
    EXPECT_EQ(top->GetPendingCloseCount(), 1);
    top->SetCreated();
    Idle(services, *window);
    EXPECT_EQ(top->GetPendingCloseCount(), 0);
    EXPECT_EQ(child->GetParent(), nullptr);
    top->Close();
}

// Every class the shipped skin names, as a plain control.
TEST_F(ControlCreation, TheShippedMainControlBuildsAsPlainControls)
{
    // The shipped skin's text is measured with the fixed metrics while this scope lasts.
    ScopedMeasurer measurer(RCPtr<LMeasurementRenderer>(new FixedMeasurer()));
    Platform::Resources::RegisterBuiltInResources();
    services.factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(services.factory->LoadResources(L"::", 0x0409), S_OK);
    // Every class the shipped skin names is registered to build a plain LControl.
    for (const wchar_t* name :
         {L"FirmwareUpdater.MainControl", L"Framework.Button", L"Framework.ComboMenu", L"Framework.Label",
          L"Framework.MainMenu", L"Framework.MenuItem", L"Framework.Panel", L"Framework.PopupMenu",
          L"Framework.ProgressBar", L"Framework.ScrollBar", L"Framework.ScrollChannel", L"Framework.ToolTip"})
        services.factory->RegisterControlCreateFunction(name, &CreateControlOfClass<LControl>);
    RCPtr<LControl> main;
    CreateControlFromSkin(services.factory, main, L"mainControl", window);
    ASSERT_TRUE(main);
    window->SetRootControl(main);
    // 400×311 is the shipped main control's size.
    EXPECT_EQ(main->GetRect().width, 400);
    EXPECT_EQ(main->GetRect().height, 311);
    EXPECT_GT(main->GetLookCount(), 0);
    ASSERT_TRUE(main->FindChildControl(L"labelTitle"));
    EXPECT_FALSE(main->FindChildControl(L"mainMenu")->IsVisible());
    RCPtrArray<LControl, 1, 0> all;
    // The main control should have more than ten descendants in all.
    EXPECT_GT(main->GetAllDescendants(all), 10);
    // As the root it fills the window's client area from its origin.
    EXPECT_EQ(main->GetRect(), RectT<double>(0, 0, 400, 311));
    main->Close();
}

}
}
