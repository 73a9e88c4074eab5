// The MIDI device link: hand-over latency and SysEx reassembly throughput.
//   bench_midi [count]   (default 20000 replies; CI passes a tiny count)
// 1. Hand-over: a device on the virtual backend sends a 13-byte reply from the backend's thread,
//    as the simulated keyboard answers; the time until the "NID_MIDI_DATA_CAPTURED" handler runs,
//    one reply at a time, median and 99th percentile. Target: median under 100 microseconds.
// 2. Reassembly: SysEx messages fed to the link in 256-byte chunks, as the input thread does,
//    until the handler has seen the last one: a transfer block (1041 bytes) and a 64 KiB message.
//    The time the feeding itself took is shown beside it: the rest is the pool's hand-over.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Platform/Midi/Virtual/VirtualMidiBackend.h"
#include "QNFramework/Midi/MidiComm.h"

using namespace QN;
using Clock = std::chrono::steady_clock;
using Platform::Midi::VirtualMidiBackend;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Counts deliveries and stamps the last one; the bench thread waits for a given count.
class Handler : public LNotificationReceiver {
public:
    QNRESULT Receive(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&) override
    {
        const Clock::time_point at = Clock::now();
        std::lock_guard lock(mutex);
        lastAt = at;
        ++count;
        arrived.notify_all();
        return S_OK;
    }
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) override
    {
        return distributor->RemoveClient(RCPtr<LNotificationReceiver>(this), nid);
    }

    // The time of the delivery that made the count reach `target`.
    Clock::time_point WaitFor(long target)
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return count >= target; });
        return lastAt;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    long count = 0;
    Clock::time_point lastAt;
};

Bytes Reply()
{
    return {0xF0, 0x00, 0x20, 0x2B, 0x4D, 0x49, 0x44, 0x49, 0x7F, 0x04, 0x00, 0x00, 0xF7};
}

Bytes SysEx(std::size_t size)
{
    Bytes bytes(size, 0x35);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void HandOver(VirtualMidiBackend& backend, VirtualMidiBackend::PortId in, Handler& handler, long count)
{
    const Bytes reply = Reply();
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        const long target = handler.count + 1;
        std::atomic<Clock::time_point> sentAt{};
        backend.Post([&] {
            sentAt = Clock::now();
            backend.SendFromDevice(in, reply);
        });
        const Clock::time_point handledAt = handler.WaitFor(target);
        samples.push_back(Micros(handledAt - sentAt.load()));
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
    std::printf("hand-over:     %ld replies of 13 bytes, median %.1f us, 99th percentile %.1f us, max %.1f us%s\n", count,
                at(0.5), at(0.99), samples.back(), at(0.5) < 100.0 ? "" : "  (above the 100 us target)");
}

void Reassembly(LMidiComm& link, LMidiCapturePort& port, Handler& handler, std::size_t size, long messages)
{
    const Bytes message = SysEx(size);
    const long target = handler.count + messages;
    const Clock::time_point start = Clock::now();
    for (long m = 0; m < messages; ++m) {
        for (std::size_t at = 0; at < message.size(); at += 256) {
            const std::size_t length = std::min<std::size_t>(256, message.size() - at);
            link.OnSysExChunk(port, std::span(message).subspan(at, length), 0);
        }
    }
    const double fed = std::chrono::duration<double>(Clock::now() - start).count();
    const double seconds = std::chrono::duration<double>(handler.WaitFor(target) - start).count();
    const double megabytes = static_cast<double>(size) * static_cast<double>(messages) / 1e6;
    std::printf("reassembly:    %ld messages of %zu bytes delivered in %.3f s = %.0f messages/s, %.1f MB/s"
                " (input side done after %.3f s = %.1f MB/s)\n",
                messages, size, seconds, static_cast<double>(messages) / seconds, megabytes / seconds, fed, megabytes / fed);
}

}

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::max(1L, std::atol(argv[1])) : 20000;
    auto backend = std::make_shared<VirtualMidiBackend>();
    const auto in = backend->AddInputPort("Tolvar");
    backend->AddOutputPort("Tolvar", [](std::span<const std::uint8_t>) {});

    const RCPtr<LMidiComm> link = LMidiComm::Create(backend);
    const RCPtr<Handler> handler(new Handler);
    link->AddClient(RCPtr<LNotificationReceiver>(handler), kNidMidiDataCaptured);
    RCPtr<LRefCountedObject> capture;
    if (link->OpenCapturePort(L"tolvar", capture) != S_OK) {
        std::fprintf(stderr, "no capture port\n");
        return 1;
    }

    HandOver(*backend, in, *handler, count);
    auto& port = *RCPtr<LMidiCapturePort>::DynamicCast(capture);
    Reassembly(*link, port, *handler, 1041, std::max(1L, count * 5));
    Reassembly(*link, port, *handler, 65536, std::max(1L, count / 20));

    capture = nullptr;
    link->RemoveClient(RCPtr<LNotificationReceiver>(handler), kNidMidiDataCaptured);
    return 0;
}
