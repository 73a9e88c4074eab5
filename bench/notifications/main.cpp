// Notification throughput and cross-thread hand-over.
//   bench_notifications [count]   (default 2000000 posts; CI passes a tiny count)
// 1. Posts delivered per second through one center, posted and drained on one thread in
//    batches that fit the ring, as the UI thread does with its own posts.
// 2. The same with a worker posting while this thread drains on every wake-up.
// 3. Hand-over latency: a worker posts one notification at a time; this thread, woken by the
//    wake callback, drains it; the time from the post to the delivery, median and 99th percentile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "QNFramework/Notification/NotificationCenterManager.h"
#include "QNFramework/Notification/NotificationClient.h"
#include "QNFramework/ObjectBase/Holder.h"
#include "QNFramework/Runtime/FrameworkGlobals.h"

using namespace QN;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const wchar_t* kTick = L"NID_BENCH_TICK";

class Counter : public LNotificationClient {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& n) override
    {
        ++count;
        if (onReceive)
            onReceive(n);
        return S_OK;
    }
    std::atomic<long> count{0};
    std::function<void(const RCPtr<LNotification>&)> onReceive;
};

// Wakes the draining thread the way the run loop's event push does.
struct Waker {
    std::mutex lock;
    std::condition_variable cv;
    bool woken = false;

    void Wake()
    {
        std::lock_guard guard(lock);
        woken = true;
        cv.notify_one();
    }
    void Wait()
    {
        std::unique_lock guard(lock);
        cv.wait(guard, [&] { return woken; });
        woken = false;
    }
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void SameThread(LNotificationCenter& center, Counter& counter, long count)
{
    constexpr int kBatch = 200;
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    counter.count = 0;
    auto start = Clock::now();
    for (long posted = 0; posted < count;) {
        for (int i = 0; i < kBatch && posted < count; ++i, ++posted)
            center.PostNotification(LNotification::Create(kTick));
        manager->DeliverAllPostedNotifications(false);
    }
    double seconds = Seconds(Clock::now() - start);
    std::printf("same thread:   %ld delivered in %.3f s = %.2f million/s\n", counter.count.load(), seconds,
                counter.count / seconds / 1e6);
}

void CrossThread(LNotificationCenter& center, Counter& counter, long count)
{
    Waker waker;
    LNotificationCenterManager::SetWakeCallback([&] { waker.Wake(); });
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    counter.count = 0;
    std::atomic<long> posted{0};
    auto start = Clock::now();
    std::thread worker([&] {
        // Keeps the ring from growing without end: at most a few batches ahead of the drain.
        for (long i = 0; i < count; ++i) {
            while (i - counter.count.load(std::memory_order_relaxed) > 2000)
                std::this_thread::yield();
            center.PostNotification(LNotification::Create(kTick));
            posted.store(i + 1, std::memory_order_release);
        }
    });
    while (counter.count < count) {
        waker.Wait();
        manager->DeliverAllPostedNotifications(false);
    }
    double seconds = Seconds(Clock::now() - start);
    worker.join();
    LNotificationCenterManager::SetWakeCallback(nullptr);
    std::printf("cross thread:  %ld delivered in %.3f s = %.2f million/s\n", counter.count.load(), seconds,
                counter.count / seconds / 1e6);
}

void HandOver(LNotificationCenter& center, Counter& counter, int samples)
{
    Waker waker;
    LNotificationCenterManager::SetWakeCallback([&] { waker.Wake(); });
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    std::vector<double> micros;
    micros.reserve(samples);
    std::atomic<int> delivered{0};
    counter.onReceive = [&](const RCPtr<LNotification>& n) {
        auto sent = n->GetDataAs<LHolder<Clock::time_point>>()->Value();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        delivered.store(delivered.load() + 1, std::memory_order_release);
    };
    std::thread worker([&] {
        for (int i = 0; i < samples; ++i) {
            // One at a time, so each sample is a hand-over and not time spent queued.
            while (delivered.load(std::memory_order_acquire) < i)
                std::this_thread::yield();
            auto data = LHolder<Clock::time_point>::Create(Clock::now());
            center.PostNotification(LNotification::Create(kTick, data));
        }
    });
    while (delivered.load() < samples) {
        waker.Wait();
        manager->DeliverAllPostedNotifications(false);
    }
    worker.join();
    counter.onReceive = nullptr;
    LNotificationCenterManager::SetWakeCallback(nullptr);
    std::sort(micros.begin(), micros.end());
    double median = micros[micros.size() / 2];
    double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    std::printf("hand-over:     %d samples, median %.1f us, 99th percentile %.1f us\n", samples, median, p99);
}

}

int main(int argc, char** argv)
{
    long count = argc > 1 ? std::atol(argv[1]) : 2000000;
    if (count < 1)
        count = 1;
    int samples = static_cast<int>(std::clamp(count / 100, 10L, 20000L));

    LNotification::SetPoolingEnabled(true);
    RCPtr<LNotificationCenter> center = GetDefaultNotificationCenter();
    RCPtr<Counter> counter(new Counter);
    counter->Subscribe(center, kTick);

    SameThread(*center, *counter, count);
    CrossThread(*center, *counter, count);
    HandOver(*center, *counter, samples);
    std::printf("targets: at least 2 million/s delivered, median hand-over under 50 us\n");

    counter->UnsubscribeAll();
    center = nullptr;
    GetFrameworkGlobals().mNotificationCenterManager.Reset();
    LNotification::SetPoolingEnabled(false);
    return 0;
}
