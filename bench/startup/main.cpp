// Start-up cost of the whole program: tolvar-updater -RETURN_UPDATE_MODE_STATUS against a
// simulated keyboard that answers at once, run as a child process.
//   bench_startup [runs] [program]   (default 20 runs; the program beside this one)
// Per run: wall time from spawn to exit and the child's peak resident memory.
// Targets: under 50 ms wall and under 30 MB peak.
// With a display (DISPLAY set, an X server without a window manager such as Xvfb), a window run
// follows: the time from spawn to the window's first painted frame (the skin's background seen in
// the window), then the open window's CPU use while nobody touches it (10 s; 1 s when fewer than
// 10 runs are asked for, as in the smoke run), then its close request, which must end it with 0.
// Targets: first paint under 150 ms, idle CPU under 1 %.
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
#include <string>
#include <vector>

#include "support/PrivateRun.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 50.0;
constexpr double kTargetMb = 30.0;
constexpr double kTargetFirstPaintMs = 150.0;
constexpr double kTargetIdleCpuPercent = 1.0;

struct Sample {
    double wallMs = 0;
    double peakMb = 0;
    int exitCode = -1;
};

std::string ProgramBesideThis()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "tolvar-updater").string();
}

// The environment without its own HOME, XDG and program variables, and the private ones instead.
std::vector<std::string> Environment(const std::filesystem::path& root)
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
        out.push_back(name + "=" + value);
    return out;
}

Sample RunOnce(const std::string& program, const std::string& image, std::vector<std::string> environment)
{
    Sample sample;
    const auto start = Clock::now();
    const pid_t child = StartProgram(program, image, std::move(environment), {"-RETURN_UPDATE_MODE_STATUS"});
    if (!child)
        return sample;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    sample.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    sample.peakMb = usage.ru_maxrss / 1024.0;
    sample.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return sample;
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

// A pixel well inside the skin's background: black until the first frame is put on screen.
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

// 0 when the run went as it should.
int WindowRun(const std::string& program, const std::string& image, std::vector<std::string> environment,
              int idleSeconds)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("window run: no X server at DISPLAY; left out\n");
        return 0;
    }
    // The window may go between a map and a pixel read.
    XSetErrorHandler(NoErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t child = StartProgram(program, image, environment);
    if (!child) {
        XCloseDisplay(display);
        return 1;
    }
    Window window = 0;
    double firstPaintMs = -1;
    while (firstPaintMs < 0 && Clock::now() - start < std::chrono::seconds(20)) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                window = event.xmap.window;
        }
        if (window && IsPainted(display, window))
            firstPaintMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        else
            usleep(500);
    }
    if (firstPaintMs < 0) {
        std::printf("window run: no painted window within 20 s\n");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        XCloseDisplay(display);
        return 1;
    }
    const double cpuBefore = CpuSeconds(child);
    sleep(unsigned(idleSeconds));
    const double idlePercent = (CpuSeconds(child) - cpuBefore) / idleSeconds * 100.0;
    RequestClose(display, window);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::printf("window run: first paint %.1f ms (target < %.0f ms), idle CPU %.2f %% over %d s (target < %.0f %%), "
                "exit %d after the close request\n",
                firstPaintMs, kTargetFirstPaintMs, idlePercent, idleSeconds, kTargetIdleCpuPercent, exitCode);
    std::printf("%s\n", firstPaintMs < kTargetFirstPaintMs && idlePercent < kTargetIdleCpuPercent && exitCode == 0
                            ? "within targets"
                            : "OUTSIDE targets");
    return exitCode == 0 ? 0 : 1;
}

}

int main(int argc, char** argv)
{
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

    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i) {
        const Sample sample = RunOnce(program, image, environment);
        std::printf("run %2d: %7.2f ms wall, %6.2f MB peak, exit %d\n", i + 1, sample.wallMs, sample.peakMb,
                    sample.exitCode);
        samples.push_back(sample);
    }
    std::vector<double> walls;
    double peak = 0;
    bool statusRight = true;
    for (const Sample& s : samples) {
        walls.push_back(s.wallMs);
        peak = std::max(peak, s.peakMb);
        statusRight = statusRight && s.exitCode == 5;
    }
    std::sort(walls.begin(), walls.end());
    const double median = walls[walls.size() / 2];
    std::printf("median %.2f ms (target < %.0f ms), peak %.2f MB (target < %.0f MB), status %s\n", median, kTargetMs,
                peak, kTargetMb, statusRight ? "5 as expected" : "WRONG");
    std::printf("%s\n", median < kTargetMs && peak < kTargetMb && statusRight ? "within targets" : "OUTSIDE targets");

    const char* display = std::getenv("DISPLAY");
    int windowResult = 0;
    if (display && *display)
        windowResult = WindowRun(program, image, environment, runs >= 10 ? 10 : 1);
    else
        std::printf("window run: DISPLAY is not set; left out\n");
    std::filesystem::remove_all(root);
    return statusRight && windowResult == 0 ? 0 : 1;
}
