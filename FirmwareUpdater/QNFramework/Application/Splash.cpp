/*
 * Runs the splash window on a thread of its own. Start launches RunThread with a Shared block,
 * then waits up to kSplashStartWaitMs for the thread to report whether its surface showed the
 * image. SetProgress and AnimateProgress only post messages into Shared's queue, and the
 * destructor posts Quit, then joins the thread or detaches it. The thread draws through the
 * ISplashSurface made by the installed environment, centres the image in the work area, and
 * advances a SplashProgress every kSplashTickMs while it animates.
 */
#include "QNFramework/Application/Splash.h"

#include <algorithm>
#include <chrono>

#include "QNFramework/Utilities/Graphics/Bitmap.h"

namespace QN {
namespace {

// For example, start 0, span 1920 and size 600 give 660. The 64-bit sum keeps a large start from
// overflowing.
int CentreOn(int start, int span, int size)
{
    if (size >= span)
        return start;
    return int(std::int64_t(start) + (std::int64_t(span) - size) / 2);
}

}

namespace {

std::function<SplashEnvironment()>& InstalledEnvironment()
{
    // Stays empty until SetSplashEnvironment runs, and then GetSplashEnvironment returns a default
    // environment.
    static std::function<SplashEnvironment()> environment;
    return environment;
}

}

void SetSplashEnvironment(std::function<SplashEnvironment()> environment)
{
    InstalledEnvironment() = std::move(environment);
}

SplashEnvironment GetSplashEnvironment()
{
    return InstalledEnvironment() ? InstalledEnvironment()() : SplashEnvironment{};
}

RectT<int> GetSplashRect(const RectT<int>& workArea, int imageWidth, int imageHeight)
{
    return {CentreOn(workArea.x, workArea.width, imageWidth), CentreOn(workArea.y, workArea.height, imageHeight),
            imageWidth, imageHeight};
}

RectT<int> GetSplashBarRect(int clientWidth, int clientHeight)
{
    // A bar 16 high, inset 4 on the sides and 4 from the bottom. For example, a 400 by 300 client
    // gives {4, 280, 392, 16}.
    return {4, clientHeight - 20, clientWidth - 8, 16};
}

void SplashProgress::Set(int position)
{
    // Setting a position ends any animation.
    mStepsLeft = 0;
    mPosition = position;
}

void SplashProgress::Animate(int from, int to, int seconds)
{
    // Four steps per second, with seconds below 1 counted as 1. The step is an integer division:
    // Animate(0, 100, 8) gives 32 steps of 3, so it ends at 96.
    const int steps = std::max(seconds, 1) * 4;
    mPosition = from;
    mStep = (to - from) / steps;
    mStepsLeft = steps;
}

bool SplashProgress::Tick()
{
    // Returns whether more steps remain after this one.
    if (mStepsLeft <= 0)
        return false;
    mPosition += mStep;
    return --mStepsLeft > 0;
}

// What the two threads share; the splash thread holds it too, so a thread left running past
// the end wait still has everything it touches.
struct SplashWnd::Shared {
    enum class Command { SetPosition, Animate, Quit };
    struct Message {
        Command command;
        int a = 0, b = 0, seconds = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Message> queue;
    bool reported = false;  // the thread has shown its window or given up
    bool shown = false;
    // Set only by the EndMark, so the destructor learns that the thread really is leaving.
    bool ended = false;
    RCPtr<LBitmap> image;

    void Post(Message message)
    {
        std::lock_guard lock(mutex);
        queue.push_back(message);
        changed.notify_all();
    }
    void Report(bool windowShown)
    {
        std::lock_guard lock(mutex);
        reported = true;
        shown = windowShown;
        changed.notify_all();
    }
};

void SplashWnd::RunThread(std::shared_ptr<Shared> shared, SplashEnvironment environment)
{
    using Message = Shared::Message;
    using Command = Shared::Command;
    // Every way out says so: the starter must not wait out its time for a thread that is gone.
    struct EndMark {
        Shared& shared;
        ~EndMark()
        {
            std::lock_guard lock(shared.mutex);
            shared.ended = true;
            shared.reported = true;
            shared.changed.notify_all();
        }
    } endMark{*shared};

    // Without a surface factory there is no surface, and the thread reports that nothing was
    // shown.
    std::unique_ptr<ISplashSurface> surface = environment.makeSurface ? environment.makeSurface() : nullptr;
    const RCPtr<LBitmap> image = shared->image;
    if (!image || !surface) {
        shared->Report(false);
        return;
    }
    const RectT<int> rect = GetSplashRect(environment.workArea, image->GetWidth(), image->GetHeight());
    if (!surface->Show(rect, image)) {
        shared->Report(false);
        return;
    }
    shared->Report(true);
    const RectT<int> bar = GetSplashBarRect(rect.width, rect.height);
    SplashProgress progress;
    // The tick deadline, which advances by kSplashTickMs per tick so ticks keep a fixed schedule.
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        std::unique_lock lock(shared->mutex);
        // While animating, the thread waits for a message or the deadline; otherwise it waits for
        // a message alone.
        if (progress.IsAnimating())
            shared->changed.wait_until(lock, next, [&] { return !shared->queue.empty(); });
        else
            shared->changed.wait(lock, [&] { return !shared->queue.empty(); });
        // An empty queue here means the deadline passed, so one tick is taken.
        if (shared->queue.empty()) {
            lock.unlock();
            progress.Tick();
            next += std::chrono::milliseconds(kSplashTickMs);
            surface->SetProgress(bar, progress.GetPosition());
            continue;
        }
        // One message per pass. Queued messages are handled before any due tick.
        const Message message = shared->queue.front();
        shared->queue.pop_front();
        lock.unlock();
        switch (message.command) {
        case Command::Quit:
            return;
        case Command::SetPosition:
            progress.Set(message.a);
            break;
        case Command::Animate:
            progress.Animate(message.a, message.b, message.seconds);
            // A new animation restarts the tick schedule from now.
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSplashTickMs);
            break;
        }
        surface->SetProgress(bar, progress.GetPosition());
    }
}

SplashWnd::~SplashWnd()
{
    // A splash that was never started has no thread to stop.
    if (!mThread.joinable())
        return;
    mShared->Post({Shared::Command::Quit});
    std::unique_lock lock(mShared->mutex);
    const bool ended = mShared->changed.wait_for(lock, std::chrono::milliseconds(kSplashEndWaitMs),
                                                 [&] { return mShared->ended; });
    lock.unlock();
    // A thread that does not end within kSplashEndWaitMs is detached; its shared_ptr keeps Shared
    // alive.
    if (ended)
        mThread.join();
    else
        mThread.detach();
}

void SplashWnd::SetImage(const RCPtr<LBitmap>& image)
{
    // The first image is kept, and Start copies it, so it must be set before Start.
    if (!mImage)
        mImage = image;
}

SplashWnd::StartResult SplashWnd::Start(SplashEnvironment environment)
{
    if (mThread.joinable())
        return StartResult::AlreadyStarted;
    mShared = std::make_shared<Shared>();
    mShared->image = mImage;
    mThread = std::thread(RunThread, mShared, std::move(environment));
    std::unique_lock lock(mShared->mutex);
    // On TimedOut the thread keeps running; the destructor still stops it.
    if (!mShared->changed.wait_for(lock, std::chrono::milliseconds(kSplashStartWaitMs), [&] { return mShared->reported; }))
        return StartResult::TimedOut;
    return mShared->shown ? StartResult::Shown : StartResult::NotShown;
}

void SplashWnd::SetProgress(int position)
{
    // Calls made before Start find no Shared and are ignored.
    if (mShared)
        mShared->Post({Shared::Command::SetPosition, position});
}

void SplashWnd::AnimateProgress(int from, int to, int seconds)
{
    if (mShared)
        mShared->Post({Shared::Command::Animate, from, to, seconds});
}

}
