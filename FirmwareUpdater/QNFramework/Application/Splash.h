#pragma once
// The splash window: an image centred in the work area with a progress bar along its bottom,
// shown while start-up runs. It lives on a thread of its own so that it keeps animating while
// the UI thread is busy; the UI thread only posts commands to it. The window itself is drawn
// by the window layer behind ISplashSurface; without an image nothing is started at all.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/RectT.h"

namespace QN {

class LBitmap;

// Where the image goes: centred in the work area, computed in signed arithmetic, and kept inside
// it (its top-left corner first) when the image is larger.
RectT<int> GetSplashRect(const RectT<int>& workArea, int imageWidth, int imageHeight);
// The progress bar in the splash window's client coordinates: 4 pixels in from the sides, 20
// above the bottom, 16 high.
RectT<int> GetSplashBarRect(int clientWidth, int clientHeight);

// The bar's position and its animation: an animation over s seconds makes s x 4 steps of
// (end - start) / (s x 4), one per tick of kSplashTickMs, ending short of `end` by the remainder.
inline constexpr int kSplashTickMs = 250;
class SplashProgress {
public:
    void Set(int position);
    // Fewer than one second counts as one.
    void Animate(int from, int to, int seconds);
    // One timer tick; false once no animation runs.
    bool Tick();
    bool IsAnimating() const { return mStepsLeft > 0; }
    int GetPosition() const { return mPosition; }

private:
    int mPosition = 0;
    int mStep = 0;
    int mStepsLeft = 0;
};

// The splash window as the window layer makes it, used only on the splash thread.
class ISplashSurface {
public:
    virtual ~ISplashSurface() = default;
    // Shows the image at `rect` (screen coordinates) without taking the focus; false when no
    // window could be made.
    virtual bool Show(const RectT<int>& rect, const RCPtr<LBitmap>& image) = 0;
    // Draws the bar at `rect` (client coordinates) filled to `position` of 100.
    virtual void SetProgress(const RectT<int>& rect, int position) = 0;
};

// The window layer's maker of splash windows and the work area; without one no window is shown.
struct SplashEnvironment {
    std::function<std::unique_ptr<ISplashSurface>()> makeSurface;
    RectT<int> workArea;
};

// Installed by the window layer once it can draw a splash window; the default makes none.
void SetSplashEnvironment(std::function<SplashEnvironment()> environment);
SplashEnvironment GetSplashEnvironment();

class SplashWnd {
public:
    enum class StartResult { Shown, NotShown, TimedOut, AlreadyStarted };

    SplashWnd() = default;
    // Ends the thread. The image and the window go only once the thread has ended; a thread that
    // does not end within kSplashEndWaitMs is left to end by itself, holding what it uses.
    ~SplashWnd();
    SplashWnd(const SplashWnd&) = delete;
    SplashWnd& operator=(const SplashWnd&) = delete;

    // The first image given is kept; later ones change nothing.
    void SetImage(const RCPtr<LBitmap>& image);
    // Starts the thread and waits (at most kSplashStartWaitMs) until it has shown its window or
    // given up; every way out of the thread says so at once.
    StartResult Start(SplashEnvironment environment);
    void SetProgress(int position);
    void AnimateProgress(int from, int to, int seconds);

    static constexpr int kSplashStartWaitMs = 5000;
    static constexpr int kSplashEndWaitMs = 1000;

private:
    struct Shared;
    static void RunThread(std::shared_ptr<Shared> shared, SplashEnvironment environment);

    std::shared_ptr<Shared> mShared;
    RCPtr<LBitmap> mImage;
    std::thread mThread;
};

}
