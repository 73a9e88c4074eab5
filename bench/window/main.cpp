// The updater's own window, as the program builds it from its built-in skin with the main control
// against a simulated 1.0.8 keyboard, drawn into an offscreen window:
//   - a full frame through the whole control tree once the caches are warm (target under 1 ms);
//   - a progress notification, posted as the engine posts it, until its frame is presented
//     (delivery, the main control's handler, the paint; target within one 33 ms frame of the
//     run loop, whose wake-up on a post is not part of this figure);
//   - peak resident memory: this process with its window built, and, with a display (DISPLAY
//     set, an X server such as Xvfb), the program itself with its window open and showing its
//     ready display (target under 40 MB);
//   - with a display, the same full frame on the GL renderer (type 0), in a process of its own
//     started as the program starts it for QN_RENDERER=opengl: its own window on the display,
//     text measured by FreeType from the start, each frame shown with a swap (the same target
//     under 1 ms; on Mesa's software rasteriser it misses it, and the verdict says so).
// Usage: bench_window [frames [program]]   (default 500 frames; the program beside this one)
// Figures from a sanitizer build are inflated; the smoke run only shows that it runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/UpdateEngineInterface.h"
#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Window/Offscreen.h"
#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/OSWindow.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"
#include "QNFramework/System/ControlFactory.h"
#include "Resources/BuiltInResources.h"
#include "UI/Application.h"
#include "support/FontconfigLeaks.h"
#include "support/PrivateRun.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using QN::RCPtr;

constexpr double kTargetFrameMs = 1.0;
constexpr double kTargetProgressMs = 33.0;
constexpr double kTargetPeakMb = 40.0;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// VmHWM of a process, in MB; 0 when it cannot be read.
double PeakMb(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// This process and the program it starts run with private folders and the simulated keyboard.
void UsePrivateFolders(const std::filesystem::path& root)
{
    for (const auto& [name, value] : PrivateRunVariables(root))
        setenv(name.c_str(), value.c_str(), 1);
}

QN::LControl* FindChild(QN::LControl& parent, const wchar_t* name)
{
    for (const RCPtr<QN::LControl>& child : parent.GetChildren().Snapshot())
        if (child->GetName() == name)
            return child.Get();
    return nullptr;
}

struct InProcessFigures {
    double frameMs = -1;
    double progressMs = -1;
    bool progressPresented = false;
};

// `openGL`: the window the program makes for QN_RENDERER=opengl, on the display, and only the
// full frames; otherwise the 2D renderer in an offscreen window.
InProcessFigures MeasureInProcess(const std::string& image, int frames, bool openGL)
{
    InProcessFigures figures;
    if (Platform::Midi::InstallProcessMidiBackend() != Platform::Midi::MidiResult::Ok)
        return figures;
    Platform::Resources::RegisterBuiltInResources();
    static const char marker = 0;
    QN::GetFrameworkGlobals().mInstance = &marker;
    const RCPtr<QN::LControlFactory> factory = QN::LControlFactory::Create(L"Tolvar");
    if (QN_FAILED(factory->LoadResources(L"::", 0x0009))) {
        std::printf("the built-in skin did not load\n");
        return figures;
    }
    Platform::Window::OffscreenWindowSystem system;
    const QN::WString commandLine = QN::WString(L"app -ABSOLUTE_FIRMWARE_FILE_PATH=") + QN::WString(image.c_str());
    RCPtr<LApplication> app(new LApplication(factory, factory->GetFrameworkStringTable(), commandLine, 0x0009));
    if (!openGL)
        app->SetWindowSystem(&system);
    if (app->RunApplicationStartup() != S_OK || app->CreateMainWindow(app->GetRendererType()) != S_OK) {
        std::printf("the window could not be made\n");
        return figures;
    }
    const RCPtr<QN::LRootWindow> root = RCPtr<QN::LRootWindow>::DynamicCast(app->GetRootWindow(0));
    if (!root || QN_FAILED(root->CreateRootControl(app->GetMainControlName()))) {
        std::printf("the main control could not be made\n");
        return figures;
    }
    app->ShowMainWindow();
    // The start-up notifications arrive at the first idle passes: the ready display.
    for (int i = 0; i < 10; ++i) {
        app->ProcessIdle(i == 0);
        QN::OSWindow::PaintPendingWindows();
    }
    QN::OSWindow* window = QN::OSWindow::FindMainWindow();
    if (!window) {
        std::printf("no main window\n");
        return figures;
    }

    // Full frames: the whole client area invalidated and painted, as after an expose.
    const auto fullFrame = [&] {
        root->Invalidate(QN::RectT<int>(0, 0, 4096, 4096)); // cut to the client
        window->Paint();
    };
    for (int i = 0; i < 20; ++i)
        fullFrame();
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i)
        fullFrame();
    figures.frameMs = Ms(Clock::now() - start) / frames;
    if (openGL) {
        app->Shutdown();
        return figures;
    }

    // The transfer's display shows the bar; here it is shown directly so that each progress
    // step has something to draw.
    if (QN::LControl* bar = FindChild(*root->GetRootControl(), L"progressBar"))
        bar->SetVisible(true);
    window->Paint();
    auto* native = dynamic_cast<Platform::Window::OffscreenWindow*>(window->GetNativeWindow());
    const int steps = std::max(10, frames / 10);
    double total = 0;
    bool presented = true;
    for (int i = 1; i <= steps; ++i) {
        const std::size_t before = native ? native->presents.size() : 0;
        const double fraction = double(i) / double(steps + 1);
        const auto posted = Clock::now();
        // From another thread, as the engine posts it.
        std::thread engine([fraction] {
            QN::GetDefaultNotificationCenter()->PostNotification(QN::LNotification::Create(
                kNidFirmwareUpdateProgress,
                RCPtr<QN::LRefCountedObject>(new QN::LFirmwareUpdateProgressNotificationData(fraction, 60, true))));
        });
        engine.join();
        app->ProcessIdle(true);
        QN::OSWindow::PaintPendingWindows();
        total += Ms(Clock::now() - posted);
        presented = presented && native && native->presents.size() > before;
    }
    figures.progressMs = total / steps;
    figures.progressPresented = presented;
    app->Shutdown();
    return figures;
}

// The program with its window under the X server at DISPLAY, until its test state snapshot shows
// the ready display; its VmHWM then. 0 when it did not get there.
double ProgramPeakMb(const std::string& program, const std::string& image, const std::filesystem::path& folder)
{
    const std::string state = (folder / "state.txt").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back("QN_TEST_STATE_FILE=" + state);
    const pid_t child = StartProgram(program, image, std::move(environment));
    if (!child)
        return 0;
    double peak = 0;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        std::ifstream in(state);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("mainControl/buttonUpdateFirmware\t1\t") != std::string::npos) {
            peak = PeakMb(std::to_string(child));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return peak;
}

}

constexpr const char* kGLFrameArgument = "--gl-frame";
// The GL run's exit status when its figure misses the target: the figure is printed by that
// process, and the verdict of this one must hear of the miss.
constexpr int kGLFrameOutsideTarget = 3;

enum class GLFrameOutcome { Within, Outside, Failed };

// The GL figure, in this process started again with kGLFrameArgument; its line goes to the same
// output.
GLFrameOutcome RunGLFrame(const std::filesystem::path& self, int frames, const std::string& image)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "QN_RENDERER=", 12) != 0 && std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0)
            environment.push_back(*entry);
    environment.push_back("QN_RENDERER=opengl");
    // Mesa's software rasteriser leaves memory in LLVM, which it has unloaded by the time the
    // leak check runs, so no suppression can name it; the GL renderer's leaks are checked by its
    // tests.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = self.string(), argument = kGLFrameArgument, count = std::to_string(frames), file = image;
    char* argv[] = {program.data(), argument.data(), count.data(), file.data(), nullptr};
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return GLFrameOutcome::Failed;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return GLFrameOutcome::Failed;
    if (WEXITSTATUS(status) == kGLFrameOutsideTarget)
        return GLFrameOutcome::Outside;
    return WEXITSTATUS(status) == 0 ? GLFrameOutcome::Within : GLFrameOutcome::Failed;
}

int GLFrameMain(int frames, const std::string& image)
{
    const InProcessFigures figures = MeasureInProcess(image, frames, true);
    if (figures.frameMs < 0)
        return 1;
    std::printf("full frame of the updater window on the GL renderer: %.3f ms (target < %.1f ms) over %d frames\n",
                figures.frameMs, kTargetFrameMs, frames);
    return figures.frameMs < kTargetFrameMs ? 0 : kGLFrameOutsideTarget;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kGLFrameArgument) == 0)
        return GLFrameMain(std::max(1, std::atoi(argv[2])), argv[3]);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string program = argc > 2 ? argv[2] : (self.parent_path() / "tolvar-updater").string();
    char pattern[] = "/tmp/bench-window-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return 1;
    UsePrivateFolders(root);
    // Any existing file counts as firmware 1.0.9, newer than the keyboard's 1.0.8.
    const std::string image = std::string(root) + "/image.bin";
    std::ofstream(image, std::ios::binary) << std::string(4096, '\x5A');

    const InProcessFigures figures = MeasureInProcess(image, frames, false);
    const double selfPeak = PeakMb("self");
    std::printf("full frame of the updater window: %.3f ms (target < %.1f ms) over %d frames\n", figures.frameMs,
                kTargetFrameMs, frames);
    std::printf("progress notification to presented frame: %.3f ms (target < %.0f ms)%s\n", figures.progressMs,
                kTargetProgressMs, figures.progressPresented ? "" : ", but a step presented NOTHING");
    std::printf("peak RSS of this process with the window built: %.1f MB\n", selfPeak);
    // A figure left out for want of a display does not count against the verdict; one that was
    // tried and could not be had does, as a miss does.
    bool within = figures.frameMs >= 0 && figures.frameMs < kTargetFrameMs && figures.progressPresented &&
                          figures.progressMs < kTargetProgressMs;
    const char* glDisplay = std::getenv("DISPLAY");
    if (!glDisplay || !*glDisplay) {
        std::printf("GL frame: DISPLAY is not set; left out\n");
    } else {
        const GLFrameOutcome gl = RunGLFrame(self, frames, image);
        if (gl == GLFrameOutcome::Failed)
            std::printf("GL frame: the GL window could not be made or drawn\n");
        within = within && gl == GLFrameOutcome::Within;
    }

    double programPeak = -1;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        std::printf("program run: DISPLAY is not set; left out\n");
    else if (!std::filesystem::exists(program))
        std::printf("program run: no program at %s; left out\n", program.c_str());
    else if ((programPeak = ProgramPeakMb(program, image, root)) > 0)
        std::printf("peak RSS of the program with its window open: %.1f MB (target < %.0f MB)\n", programPeak,
                    kTargetPeakMb);
    else
        std::printf("program run: its window never showed the ready display\n");
    within = within && (programPeak < 0 || (programPeak > 0 && programPeak < kTargetPeakMb));

    std::printf("%s\n", within ? "within targets" : "OUTSIDE targets");
    std::filesystem::remove_all(root);
    return figures.frameMs >= 0 ? 0 : 1;
}
