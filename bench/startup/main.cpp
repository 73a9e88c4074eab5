// Start-up cost of the whole program, run as a child process against the simulated keyboard:
//   bench_startup [runs] [program]   (default 20 runs; the program beside this one)
// Quiet runs (wall time from spawn to exit, the child's peak resident memory; medians):
//   - -RETURN_UPDATE_MODE_STATUS with a 1.0.8 keyboard that answers at once (status 5);
//   - the same probe with no keyboard (status 1), targets 20 ms and 10 MB: a quiet run loads
//     nothing of the window;
//   - -SILENT updating a 61440-byte image: its cost beyond the keyboard's own span (first to
//     last message the keyboard receives), target 30 ms.
// With a display (DISPLAY set, an X server without a window manager such as Xvfb), window runs
// follow:
//   - the time from spawn to the first painted frame, beside a bare SDL2 window that paints one
//     colour (this program started again with --bare-window), alternating, in the same run: the
//     ratio of the medians is the figure (target: no slower than 0.8 x the bare window);
//   - the open window left alone (30 s; 1 s when fewer than 10 runs are asked for, as in the smoke
//     run): how often its main thread wakes (target under 2 a second) and its CPU use (target
//     under 0.2 % of a core); then its close request, which must end it with 0.
#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/PrivateRun.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 50.0;
constexpr double kTargetMb = 30.0;
constexpr double kTargetBareProbeMs = 20.0;
constexpr double kTargetBareProbeMb = 10.0;
constexpr double kTargetSilentExtraMs = 30.0;
constexpr double kTargetWindowRatio = 0.8;
constexpr double kTargetIdleWakesPerSecond = 2.0;
constexpr double kTargetIdleCpuPercent = 0.2;
constexpr std::size_t kImageBytes = 61440;

// A quiet run that ended with the wrong code (the one failure this program reports; the figures
// are only printed).
bool gExitsRight = true;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Sample {
    double wallMs = 0;
    double peakMb = 0;
    int exitCode = -1;
};

std::string SelfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string ProgramBesideThis()
{
    return (std::filesystem::path(SelfPath()).parent_path() / "tolvar-updater").string();
}

// The environment without its own HOME, XDG and program variables, and the private ones instead;
// `keyboard` replaces the simulated keyboard's set-up.
std::vector<std::string> Environment(const std::filesystem::path& root, const std::string& keyboard = "")
{
    std::vector<std::string> out;
    const char* replaced[] = {"HOME=", "XDG_", "QN_"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool drop = std::any_of(std::begin(replaced), std::end(replaced),
                                      [&](const char* prefix) { return text.rfind(prefix, 0) == 0; });
        if (!drop)
            out.push_back(text);
    }
    for (const auto& [name, value] : PrivateRunVariables(root))
        out.push_back(name + "=" + (name == "QN_SIM_KEYBOARD" && !keyboard.empty() ? keyboard : value));
    return out;
}

Sample RunOnce(const std::string& program, const std::string& image, std::vector<std::string> environment,
               const char* option)
{
    Sample sample;
    const auto start = Clock::now();
    const pid_t child = StartProgram(program, image, std::move(environment), {option});
    if (!child)
        return sample;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    sample.wallMs = Ms(Clock::now() - start);
    sample.peakMb = usage.ru_maxrss / 1024.0;
    sample.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return sample;
}

// `runs` quiet runs; prints each and the medians, true within the targets.
bool QuietRuns(const char* what, int runs, const std::string& program, const std::string& image,
               const std::vector<std::string>& environment, const char* option, int expectedExit, double targetMs,
               double targetMb)
{
    std::vector<double> walls, peaks;
    bool exitRight = true;
    for (int i = 0; i < runs; ++i) {
        const Sample sample = RunOnce(program, image, environment, option);
        walls.push_back(sample.wallMs);
        peaks.push_back(sample.peakMb);
        exitRight = exitRight && sample.exitCode == expectedExit;
        if (sample.exitCode != expectedExit)
            std::printf("  run %d: exit %d\n", i + 1, sample.exitCode);
    }
    gExitsRight = gExitsRight && exitRight;
    const double wall = Median(walls), peak = Median(peaks);
    const bool within = wall <= targetMs && peak <= targetMb && exitRight;
    std::printf("%s: median %.2f ms (target <= %.0f ms), peak %.2f MB (target <= %.0f MB), exit %s over %d runs: %s\n",
                what, wall, targetMs, peak, targetMb, exitRight ? "as expected" : "WRONG", runs,
                within ? "within" : "OUTSIDE");
    return within;
}

// The first and last time stamps of the keyboard's log (milliseconds); -1 when it is empty.
double LoggedSpanMs(const std::string& log)
{
    std::ifstream in(log);
    double first = -1, last = -1;
    for (std::string line; std::getline(in, line);) {
        const double at = std::atof(line.c_str());
        if (first < 0)
            first = at;
        last = at;
    }
    return first < 0 ? -1 : last - first;
}

// -SILENT updates: wall time minus the keyboard's own span.
bool SilentRuns(int runs, const std::string& program, const std::filesystem::path& root)
{
    const std::string image = (root / "update.bin").string();
    {
        std::ofstream out(image, std::ios::binary);
        for (std::size_t i = 0; i < kImageBytes; ++i)
            out.put(static_cast<char>(i * 131 + 7));
    }
    const std::string log = (root / "keyboard.log").string();
    std::vector<double> extras, spans;
    bool exitRight = true;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(log);
        const Sample sample =
            RunOnce(program, image, Environment(root, "mode=update;log=" + log), "-SILENT");
        const double span = LoggedSpanMs(log);
        exitRight = exitRight && sample.exitCode == 0 && span >= 0;
        spans.push_back(span);
        extras.push_back(sample.wallMs - span);
    }
    gExitsRight = gExitsRight && exitRight;
    const double extra = Median(extras);
    const bool within = exitRight && extra <= kTargetSilentExtraMs;
    std::printf("-SILENT update of %zu bytes: the keyboard's span %.1f ms, the rest %.1f ms (target <= %.0f ms), "
                "exit %s over %d runs: %s\n",
                kImageBytes, Median(spans), extra, kTargetSilentExtraMs, exitRight ? "0" : "WRONG", runs,
                within ? "within" : "OUTSIDE");
    return within;
}

// User and system CPU time of a process so far, in seconds.
double CpuSeconds(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char text[1024] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = 0;
    // The fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const char* rest = std::strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// How often a process's main thread has gone to sleep and been woken so far (its voluntary
// context switches); -1 when it cannot be read.
long MainThreadWakes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    return -1;
}

// The window's close box, as a window manager sends it.
void RequestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// A pixel well inside the window: black until the first frame is put on screen.
bool IsPainted(Display* display, Window window)
{
    XImage* image = XGetImage(display, window, 200, 150, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFF) != 0;
}

int NoErrors(Display*, XErrorEvent*)
{
    return 0;
}

struct Started {
    pid_t child = 0;
    Window window = 0;
    double firstPaintMs = -1;
};

// Starts `argv` and waits for its first mapped window to show a painted pixel (20 s at most).
Started StartWindow(Display* display, std::vector<std::string> argv, std::vector<std::string> environment)
{
    Started started;
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    std::vector<char*> args, envp;
    for (std::string& text : argv)
        args.push_back(text.data());
    args.push_back(nullptr);
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const auto start = Clock::now();
    if (posix_spawn(&started.child, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
        return {};
    while (Clock::now() - start < std::chrono::seconds(20)) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                started.window = event.xmap.window;
        }
        if (started.window && IsPainted(display, started.window)) {
            started.firstPaintMs = Ms(Clock::now() - start);
            break;
        }
        usleep(200);
    }
    return started;
}

void Stop(pid_t child)
{
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// 0 when the runs went as they should.
int WindowRuns(const std::string& program, const std::string& image, const std::vector<std::string>& environment,
               int starts, int idleSeconds)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("window runs: no X server at DISPLAY; left out\n");
        return 0;
    }
    // The window may go between a map and a pixel read.
    XSetErrorHandler(NoErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const std::vector<std::string> programArgs{program, "-ABSOLUTE_FIRMWARE_FILE_PATH=" + image};
    const std::vector<std::string> bareArgs{SelfPath(), "--bare-window"};
    std::vector<double> programMs, bareMs;
    for (int i = 0; i < starts; ++i) {
        const Started bare = StartWindow(display, bareArgs, environment);
        if (bare.child)
            Stop(bare.child);
        bareMs.push_back(bare.firstPaintMs);
        const Started run = StartWindow(display, programArgs, environment);
        if (run.child)
            Stop(run.child);
        programMs.push_back(run.firstPaintMs);
    }
    const double program50 = Median(programMs), bare50 = Median(bareMs);
    const bool painted = *std::min_element(programMs.begin(), programMs.end()) > 0 &&
                         *std::min_element(bareMs.begin(), bareMs.end()) > 0;
    const double ratio = painted ? program50 / bare50 : -1;
    std::printf("window start: first paint %.1f ms, a bare SDL2 window %.1f ms, ratio %.2f (target <= %.1f), "
                "medians of %d: %s\n",
                program50, bare50, ratio, kTargetWindowRatio, starts,
                painted && ratio <= kTargetWindowRatio ? "within" : "OUTSIDE");

    // The open window, left alone.
    const Started run = StartWindow(display, programArgs, environment);
    if (run.firstPaintMs < 0) {
        std::printf("window run: no painted window within 20 s\n");
        if (run.child)
            Stop(run.child);
        XCloseDisplay(display);
        return 1;
    }
    // Let the start-up settle (the first notifications, the paints that follow them).
    sleep(1);
    const double cpuBefore = CpuSeconds(run.child);
    const long wakesBefore = MainThreadWakes(run.child);
    sleep(unsigned(idleSeconds));
    const double cpuPercent = (CpuSeconds(run.child) - cpuBefore) / idleSeconds * 100.0;
    const double wakesPerSecond = double(MainThreadWakes(run.child) - wakesBefore) / idleSeconds;
    RequestClose(display, run.window);
    int status = 0;
    waitpid(run.child, &status, 0);
    XCloseDisplay(display);
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bool within = wakesPerSecond < kTargetIdleWakesPerSecond && cpuPercent < kTargetIdleCpuPercent;
    std::printf("idle window over %d s: its main thread woke %.2f times a second (target < %.0f), CPU %.3f %% of a "
                "core (target < %.1f %%): %s; exit %d after the close request\n",
                idleSeconds, wakesPerSecond, kTargetIdleWakesPerSecond, cpuPercent, kTargetIdleCpuPercent,
                within ? "within" : "OUTSIDE", exitCode);
    return exitCode == 0 && painted ? 0 : 1;
}

// The yardstick: a bare SDL2 window that paints one colour and waits to be killed.
int BareWindow()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 400, 300, 0);
    if (!window)
        return 1;
    for (;;) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x30, 0x60, 0x90));
            SDL_UpdateWindowSurface(window);
        }
        SDL_Event event;
        if (SDL_WaitEvent(&event) && event.type == SDL_QUIT)
            break;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
        return BareWindow();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string program = argc > 2 ? argv[2] : ProgramBesideThis();
    if (!std::filesystem::exists(program)) {
        std::fprintf(stderr, "bench_startup: no program at %s (build tolvar-updater first)\n", program.c_str());
        return 1;
    }
    char pattern[] = "/tmp/bench-startup-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return 1;
    const std::vector<std::string> environment = Environment(root);
    // Any readable, non-empty file counts as firmware 1.0.9, newer than the keyboard's 1.0.8:
    // status 5 (an empty one is no image at all).
    const std::string image = std::string(root) + "/image.bin";
    if (std::FILE* file = std::fopen(image.c_str(), "wb")) {
        std::fputc(0xF0, file);
        std::fclose(file);
    }

    bool within = QuietRuns("probe, keyboard 1.0.8", runs, program, image, environment, "-RETURN_UPDATE_MODE_STATUS",
                            5, kTargetMs, kTargetMb);
    within = QuietRuns("probe, no keyboard", runs, program, image, Environment(root, "mode=absent"),
                       "-RETURN_UPDATE_MODE_STATUS", 1, kTargetBareProbeMs, kTargetBareProbeMb) &&
             within;
    within = SilentRuns(std::max(1, std::min(runs, 5)), program, root) && within;

    const char* display = std::getenv("DISPLAY");
    int windowResult = 0;
    if (display && *display)
        windowResult = WindowRuns(program, image, environment, std::max(1, std::min(runs, 7)), runs >= 10 ? 30 : 1);
    else
        std::printf("window runs: DISPLAY is not set; left out\n");
    std::printf("%s\n", within ? "quiet runs within targets" : "quiet runs OUTSIDE targets");
    std::filesystem::remove_all(root);
    return gExitsRight && windowResult == 0 ? 0 : 1;
}
