#include "Program/Window/WindowDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace ProgramTest {

namespace {

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::string Quote(const std::string& path)
{
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Binary PPM (P6, maximum 255) read from or written to a pipe of ImageMagick's.
bool ReadPpm(FILE* in, Image& out)
{
    int maximum = 0;
    if (std::fscanf(in, "P6 %d %d %d", &out.width, &out.height, &maximum) != 3 || maximum != 255)
        return false;
    std::fgetc(in); // the one blank after the header
    if (out.width <= 0 || out.height <= 0 || out.width > 10000 || out.height > 10000)
        return false;
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    return std::fread(out.rgb.data(), 1, out.rgb.size(), in) == out.rgb.size();
}

// Openbox starts in well under a second on a quiet machine; on a loaded one it may take many.
constexpr std::chrono::seconds kManagerWait{120};

// A connection to $DISPLAY, tried again until `end`: the X server resets whenever its last client
// leaves (between two rows of a test), and a connection that arrives meanwhile is refused.
Display* OpenDisplay(std::chrono::steady_clock::time_point end)
{
    for (;;) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        if (std::chrono::steady_clock::now() >= end)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A window manager holds the display's WM_S0 selection while it runs (ICCCM), and redirects the
// root window's children to itself; both go with its connection, where a property on the root
// window would outlive a crash. Openbox takes the selection before it redirects: a window mapped
// in between would never be managed.
bool IsManaged(Display* display)
{
    XWindowAttributes root{};
    return XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != None &&
           XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0 &&
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

bool IsUnmanaged(Display* display)
{
    XWindowAttributes root{};
    return XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) == None &&
           XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0 &&
           (root.all_event_masks & SubstructureRedirectMask) == 0;
}

// Until `done` holds (true), `stop` does or `end` passes (false).
bool WaitUntil(const std::function<bool()>& done, const std::function<bool()>& stop,
               std::chrono::steady_clock::time_point end)
{
    while (!done()) {
        if (stop() || std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}

WindowManager::WindowManager(const std::string& home)
{
    const auto end = std::chrono::steady_clock::now() + kManagerWait;
    // Held until openbox manages the display: with a client connected the server cannot reset
    // under openbox's own connection.
    Display* display = OpenDisplay(end);
    if (!display) {
        mProblem = "the display cannot be opened";
        return;
    }
    if (!IsUnmanaged(display)) {
        XCloseDisplay(display);
        mProblem = "another window manager runs on this display";
        mState = State::Unavailable;
        return;
    }
    // Its own files go to `home`; its theme comes from the system's folders, which a test may
    // have pointed elsewhere (openbox ends at once without a theme).
    const std::vector<std::string> own = {"HOME=" + home,
                                          "XDG_CONFIG_HOME=" + home,
                                          "XDG_CACHE_HOME=" + home,
                                          "XDG_DATA_HOME=" + home,
                                          "XDG_STATE_HOME=" + home,
                                          "XDG_DATA_DIRS=/usr/local/share:/usr/share",
                                          "XDG_CONFIG_DIRS=/etc/xdg"};
    std::vector<std::string> environment = own;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(own.begin(), own.end(), [&](const std::string& mine) {
            return text.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        });
        if (!replaced)
            environment.push_back(text);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string log = home + "/openbox.log";
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        XCloseDisplay(display);
        mProblem = "openbox cannot be started (tools/setup installs it)";
        mState = State::Unavailable;
        return;
    }
    mPid = pid;
    int status = 0;
    bool ended = false;
    const bool managed = WaitUntil([&] { return IsManaged(display); },
                                   [&] { return ended = waitpid(mPid, &status, WNOHANG) == mPid; }, end);
    XCloseDisplay(display);
    if (ended)
        mPid = -1;
    if (managed && !ended) {
        mState = State::Managing;
        return;
    }
    // Openbox says why it ended, if it did.
    std::ifstream said(log);
    std::ostringstream text;
    text << said.rdbuf();
    mProblem = "openbox did not take the display (" +
               (ended ? "it ended with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
                      : "it still runs after " + std::to_string(kManagerWait.count()) + " s") +
               "): " + text.str();
}

WindowManager::~WindowManager()
{
    if (mPid < 0)
        return;
    kill(mPid, SIGTERM);
    int status = 0;
    // Then it is made to end.
    const auto killAfter = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(mPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= killAfter) {
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The next run must not find this one still managing the display.
    const auto end = std::chrono::steady_clock::now() + kManagerWait;
    if (Display* display = OpenDisplay(end)) {
        WaitUntil([&] { return IsUnmanaged(display); }, [] { return false; }, end);
        XCloseDisplay(display);
    }
}

FocusElsewhere::FocusElsewhere()
{
    mDisplay = OpenDisplay(std::chrono::steady_clock::now() + kManagerWait);
    if (!mDisplay) {
        mProblem = "the display cannot be opened";
        return;
    }
    // Away from the program's window, which keeps its place at the top left.
    const ::Window root = DefaultRootWindow(mDisplay);
    mWindow = XCreateSimpleWindow(mDisplay, root, 900, 700, 120, 80, 0, 0, WhitePixel(mDisplay, DefaultScreen(mDisplay)));
    XSelectInput(mDisplay, mWindow, StructureNotifyMask | FocusChangeMask);
    XMapWindow(mDisplay, mWindow);
    // Focus can be set only on a window that is viewable.
    const auto mapped = [&] {
        XEvent event;
        while (XCheckWindowEvent(mDisplay, mWindow, StructureNotifyMask, &event))
            if (event.type == MapNotify)
                return true;
        return false;
    };
    if (!WaitUntil(mapped, [] { return false; }, std::chrono::steady_clock::now() + kManagerWait)) {
        mProblem = "another client's window was never mapped";
        return;
    }
    XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    XSync(mDisplay, False);
    ::Window focused = None;
    int revert = 0;
    XGetInputFocus(mDisplay, &focused, &revert);
    if (focused != mWindow)
        mProblem = "another client's window did not take the focus";
}

FocusElsewhere::~FocusElsewhere()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

std::string Xdo(const std::string& arguments)
{
    std::string out;
    // A search that waits for a window (--sync) ends as soon as the window shows; the bound is for
    // one that never does. An instrumented program starting its GL window under a window manager
    // on a machine starved by other work took more than 20 s to show it.
    FILE* pipe = popen(("timeout 90 xdotool " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

void RequestClose(const std::string& window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // A window that has gone already is no error of the test's: Xlib's default handler would
    // end the whole test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(std::stoul(window));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

void KillClient(const std::string& window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XKillClient(display, XID(std::stoul(window)));
    XSync(display, False);
    XCloseDisplay(display);
}

std::string TransientFor(const std::string& window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ::Window owner = 0;
    const bool has = XGetTransientForHint(display, ::Window(std::stoul(window)), &owner) != 0 && owner != 0;
    XCloseDisplay(display);
    return has ? std::to_string(owner) : std::string();
}

StateSnapshot ReadStateSnapshot(const std::string& path)
{
    StateSnapshot snapshot;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find('\t');
        const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string namePath = line.substr(0, first);
        const std::string name = namePath.substr(namePath.rfind('/') + 1);
        snapshot.emplace(name, ControlState{line.compare(first + 1, second - first - 1, "1") == 0,
                                            Unescape(line.substr(second + 1))});
    }
    return snapshot;
}

std::string DescribeSnapshot(const StateSnapshot& snapshot)
{
    std::ostringstream out;
    for (const auto& [name, state] : snapshot)
        out << "  " << name << (state.shown ? " shown" : " hidden") << " \"" << state.text << "\"\n";
    return out.str();
}

bool ReadImage(const std::string& path, Image& out)
{
    FILE* pipe = popen(("convert " + Quote(path) + " -alpha off -depth 8 ppm:- 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    const bool read = ReadPpm(pipe, out);
    return pclose(pipe) == 0 && read;
}

bool WriteImage(const std::string& path, const Image& image)
{
    FILE* pipe = popen(("convert ppm:- " + Quote(path) + " 2>/dev/null").c_str(), "w");
    if (!pipe)
        return false;
    std::fprintf(pipe, "P6\n%d %d\n255\n", image.width, image.height);
    std::fwrite(image.rgb.data(), 1, image.rgb.size(), pipe);
    return pclose(pipe) == 0;
}

bool CaptureWindow(const std::string& window, const std::string& path)
{
    const std::string command = "timeout 20 import -window " + window + " " + Quote("png:" + path) + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

ImageDifference CompareImages(const Image& expected, const Image& actual, int channelTolerance, Image* marked)
{
    ImageDifference difference;
    difference.sameSize = expected.width == actual.width && expected.height == actual.height &&
                          expected.rgb.size() == actual.rgb.size();
    if (!difference.sameSize)
        return difference;
    if (marked)
        *marked = expected;
    for (std::size_t i = 0; i < expected.rgb.size(); i += 3) {
        bool differs = false;
        for (std::size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(int(expected.rgb[i + c]) - int(actual.rgb[i + c])) > channelTolerance;
        difference.differing += differs;
        if (!marked)
            continue;
        for (std::size_t c = 0; c < 3; ++c)
            marked->rgb[i + c] = differs ? (c == 0 ? 255 : 0) : (unsigned char)(expected.rgb[i + c] / 3);
    }
    difference.fraction = expected.rgb.empty() ? 0.0 : double(difference.differing) / double(expected.rgb.size() / 3);
    return difference;
}

}
