// The application's own windows on a real X server: a modal dialog over the main window is
// transient for it and ends with the result its button gives, and the pointer goes where the
// application puts it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Controls/Dialog.h"
#include "QNFramework/Controls/StockControl.h"
#include "QNFramework/Notification/NotificationReceiver.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "UI/Application.h"

// Last: Xlib's headers (SDL_syswm.h's too) define plain names as macros.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef DestroyAll

namespace {

using QN::RCPtr;

// A dialog face and a blue button: a control without a look is transparent to the pointer.
const std::string kSkin = R"(<Quendra_Skin_Definitions><Application Name="Corvane">
  <Colorizers>
    <Colorizer Name="Face" ColorType="SolidFill" Color="0xFFE0E0E0"/>
    <Colorizer Name="Fill" ColorType="SolidFill" Color="0xFF2F8CFF"/>
  </Colorizers>
  <Parts>
    <Part Name="Face" ColorizerName="Face" Width="1" Height="1" ResizeType="Stretch"/>
    <Part Name="Fill" ColorizerName="Fill" Width="1" Height="1" ResizeType="Stretch"/>
  </Parts>
  <Looks>
    <Look Name="Test.Face"><ClientPart Name="Face" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
    <Look Name="Test.Button"><ClientPart Name="Fill" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
  </Looks>
  <LookLists>
    <LookList Name="Test.Dialog" NumLooks="1"><Look Name="Test.Face" Index="0"/></LookList>
    <LookList Name="Test.Button" NumLooks="14"><Look Name="Test.Button" Index="0"/><Look Name="Test.Button" Index="1"/><Look Name="Test.Button" Index="2"/><Look Name="Test.Button" Index="3"/><Look Name="Test.Button" Index="4"/><Look Name="Test.Button" Index="5"/><Look Name="Test.Button" Index="6"/><Look Name="Test.Button" Index="7"/><Look Name="Test.Button" Index="8"/><Look Name="Test.Button" Index="9"/><Look Name="Test.Button" Index="10"/><Look Name="Test.Button" Index="11"/><Look Name="Test.Button" Index="12"/><Look Name="Test.Button" Index="13"/></LookList>
  </LookLists>
  <Skins><Skin Name="Only">
  <SubControl Class="Framework.Panel" Name="mainControl" XPositionAbs="200" YPositionAbs="150"
              XSizeAbs="300" YSizeAbs="200"/>
  <SubControl Class="Test.Dialog" Name="confirm" XPositionAbs="40" YPositionAbs="30" XSizeAbs="160" YSizeAbs="100">
    <Skin Name="confirm" LookList="Test.Dialog"/>
    <SubControl Class="Framework.Button" Name="buttonOk" XPositionAbs="20" YPositionAbs="20" XSizeAbs="80"
                YSizeAbs="40">
      <Skin Name="buttonOk" LookList="Test.Button"/>
    </SubControl>
  </SubControl>
</Skin></Skins></Application></Quendra_Skin_Definitions>)";

// Runs the command through the shell and returns all it writes to standard output; its exit status
// is dropped, and a failed popen gives an empty string.
std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// Goes from the framework window to its SDL window by id and from there to the X window id; 0 when
// there is no SDL window, no window-manager info, or the window is not on X11. SDL_VERSION must
// fill info.version before the query.
unsigned long XWindowOf(QN::OSWindow& window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* sdl = SDL_GetWindowFromID(window.GetNativeWindow()->Id());
    return sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0;
}

// What the window manager reads of a dialog: its owner and whether it says it is modal.
struct DialogHints {
    unsigned long transientFor = 0;
    bool modal = false;
};

// Reads with a connection of its own: transientFor comes from WM_TRANSIENT_FOR, and modal is true
// when the first 64 atoms of _NET_WM_STATE include _NET_WM_STATE_MODAL. With no display, both stay
// at their zero values.
DialogHints ReadHints(unsigned long window)
{
    DialogHints hints;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return hints;
    ::Window owner = 0;
    if (XGetTransientForHint(display, window, &owner))
        hints.transientFor = owner;
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success && data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            hints.modal = hints.modal || atoms[i] == modal;
        XFree(data);
    }
    XCloseDisplay(display);
    return hints;
}

// On any notification, closes the dialog with result 1 while it is still set; the test clears it
// after the modal loop so a late notification touches nothing.
class Closer final : public QN::LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<QN::LNotificationDistributor>&, const RCPtr<QN::LNotification>&) override
    {
        if (dialog)
            dialog->Close(1);
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<QN::LNotificationDistributor>&, QN::NID) override { return S_OK; }
    QN::LDialog* dialog = nullptr;
};

class RootWindowDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display: tools/test runs the display tests under Xvfb";
        // The skin must be parsed before startup, and Test.Dialog registered before any control of
        // that class is made from the skin; only then is the main window created and shown.
        ASSERT_EQ(factory->ParseXML(kSkin.c_str(), 0), S_OK);
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(factory->RegisterControlCreateFunction(L"Test.Dialog", &QN::CreateStockControl<QN::LDialog>), S_OK);
        ASSERT_EQ(app->CreateMainWindow(QN::kRendererGdi), S_OK);
        app->ShowMainWindow();
        main = QN::OSWindow::FindMainWindow();
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override { app->Shutdown(); }

    // Both are made when the fixture is constructed, before SetUp runs; the application shares
    // this factory.
    RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    RCPtr<LApplication> app{new LApplication(factory, nullptr, L"tolvar-updater")};
    QN::OSWindow* main = nullptr;
};

TEST_F(RootWindowDisplayTest, AModalDialogIsTransientForTheMainWindowAndEndsWithItsButton)
{
    RCPtr<QN::LControl> made;
    // Makes "confirm" with its buttonOk child; the cast to LDialog holds only because Test.Dialog
    // was registered to create an LDialog.
    QN::CreateControlFromSkin(factory, made, L"confirm", nullptr);
    const RCPtr<QN::LDialog> dialog = RCPtr<QN::LDialog>::DynamicCast(made);
    ASSERT_TRUE(dialog);
    dialog->SetText(L"Confirm the test", false);
    const RCPtr<QN::LControl> button = dialog->FindChildControl(L"buttonOk");
    ASSERT_TRUE(button);
    RCPtr<Closer> closer(new Closer);
    closer->dialog = dialog.Get();
    // Closer holds a plain pointer to the dialog, so it must be cleared before the dialog goes.
    button->AddClient(RCPtr<QN::LNotificationReceiver>(closer.Get()), QN::kNidLeftClick);
    const unsigned long mainWindow = XWindowOf(*main);
    ASSERT_NE(mainWindow, 0u);

    // The user's hands, while the UI thread runs the dialog's loop: they find the dialog, read
    // its hints and click its button until it goes (a busy machine may drop a click on a window
    // that is still being mapped). A dialog that never goes is ended with a quit.
    std::atomic<bool> done{false};
    DialogHints hints;
    std::string found;
    Platform::Window::WindowSystem* system = app->GetWindowSystem();
    // search --sync waits up to 20 seconds for a visible window with exactly this title, and the
    // first id it prints goes into found. Point 50,40 in the dialog falls inside the button, which
    // spans 20..100 by 20..60. Clicks repeat about once a second for up to 30 seconds; a dialog
    // still open then is ended with PostQuit.
    std::thread hands([&] {
        std::istringstream(Shell("timeout 20 xdotool search --sync --onlyvisible --name '^Confirm the test$' 2>/dev/null")) >>
            found;
        if (!found.empty())
            hints = ReadHints(std::stoul(found));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!found.empty() && !done && std::chrono::steady_clock::now() < deadline) {
            Shell("timeout 5 xdotool windowfocus --sync " + found + " mousemove --window " + found +
                " 50 40 click 1 2>/dev/null");
            for (int i = 0; i < 20 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!done)
            system->PostQuit();
    });
    // Blocks this thread in the dialog's loop until Close or a quit; done is set only after it
    // returns, which stops the clicking.
    const int result = app->RunModalRootWindow(RCPtr<QN::LControl>(dialog), true);
    done = true;
    hands.join();
    closer->dialog = nullptr;
    ASSERT_FALSE(found.empty()) << "the dialog never showed";
    EXPECT_EQ(result, 1) << "the button's result";
    EXPECT_EQ(hints.transientFor, mainWindow);
    EXPECT_TRUE(hints.modal) << "_NET_WM_STATE_MODAL";
    // Once the modal loop is over, the owner is enabled again and only the main root window is
    // left.
    EXPECT_TRUE(main->IsEnabled()) << "the owner takes input again";
    EXPECT_EQ(app->GetRootWindowCount(), 1);
}

TEST_F(RootWindowDisplayTest, SetCursorPositionMovesThePointer)
{
    // Each point is set, then read back as the first two lines of xdotool's shell output, X= then
    // Y=.
    for (const auto& [x, y] : {std::pair{300, 200}, {17, 900}}) {
        ASSERT_EQ(app->SetCursorPosition(x, y), S_OK);
        EXPECT_EQ(Shell("xdotool getmouselocation --shell | head -2"),
                  "X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n");
    }
}

}
