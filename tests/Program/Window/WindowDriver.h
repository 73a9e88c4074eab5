#pragma once
// What black-box tests of the program's window use from outside it: xdotool, the close box,
// the program's test state snapshot (QN_TEST_STATE_FILE) and screenshots compared with goldens.
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

namespace ProgramTest {

// xdotool's output; every call is bounded, so a missing window fails the test instead of hanging.
std::string Xdo(const std::string& arguments);

// What a window manager sends for the close box: WM_DELETE_WINDOW.
void RequestClose(const std::string& window);

// What `xkill -id` does: the X server closes the connection of the client that made `window`,
// which loses its display.
void KillClient(const std::string& window);

// The window's WM_TRANSIENT_FOR (the window it belongs to), as xdotool names windows; empty
// when it has none or is gone.
std::string TransientFor(const std::string& window);

// A window manager (openbox) on the display of $DISPLAY while this lives, with its home in
// `home`; stopped, and waited for, when this goes.
class WindowManager {
public:
    explicit WindowManager(const std::string& home);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Unavailable: not installed, or another one manages the display.
    enum class State { Managing, Unavailable, Failed };
    State GetState() const { return mState; }
    // Why it does not manage the display.
    const std::string& Problem() const { return mProblem; }

private:
    int mPid = -1;
    State mState = State::Failed;
    std::string mProblem;
};

// A window of another client (this process's own connection) that holds the input focus while
// this lives, as a dialog of another program that the user clicked would. Without a window
// manager nothing else moves the focus.
class FocusElsewhere {
public:
    FocusElsewhere();
    ~FocusElsewhere();
    FocusElsewhere(const FocusElsewhere&) = delete;
    FocusElsewhere& operator=(const FocusElsewhere&) = delete;

    // Whether the focus is on this window; what went wrong otherwise.
    bool Holds() const { return mProblem.empty(); }
    const std::string& Problem() const { return mProblem; }

private:
    ::_XDisplay* mDisplay = nullptr;
    unsigned long mWindow = 0;
    std::string mProblem;
};

struct ControlState {
    bool shown = false; // itself and every ancestor
    std::string text;
};

// By control name; where names repeat (menu parts) the first in tree order is kept. Empty while
// the program has written none.
using StateSnapshot = std::map<std::string, ControlState>;
StateSnapshot ReadStateSnapshot(const std::string& path);
// The file's lines as they are, for failure messages.
std::string DescribeSnapshot(const StateSnapshot& snapshot);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // 3 bytes a pixel, rows top down
};

// Through ImageMagick; false when the file cannot be read or written.
bool ReadImage(const std::string& path, Image& out);
bool WriteImage(const std::string& path, const Image& image);
// The window's pixels as X has them (X never puts the pointer into them).
bool CaptureWindow(const std::string& window, const std::string& path);

struct ImageDifference {
    bool sameSize = false;
    long differing = 0; // pixels with a channel off by more than the tolerance
    double fraction = 1.0;
};
// `marked` (when given) gets the expected image dimmed, with the differing pixels in red.
ImageDifference CompareImages(const Image& expected, const Image& actual, int channelTolerance, Image* marked);

}
