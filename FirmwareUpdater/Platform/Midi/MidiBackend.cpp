/*
 * Gives the shared pieces behind the port interfaces: readable names for results, a millisecond
 * steady clock, a blocking wrapper over SendLong, and a process-wide notice sink that every report
 * passes through under one mutex.
 */
#include "Platform/Midi/MidiBackend.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>

namespace Platform::Midi {

const char* ToString(MidiResult result)
{
    switch (result) {
    case MidiResult::Ok:
        return "ok";
    case MidiResult::NoSuchPort:
        return "no such port";
    case MidiResult::InvalidArgument:
        return "invalid argument";
    case MidiResult::Disconnected:
        return "disconnected";
    case MidiResult::TimedOut:
        return "timed out";
    case MidiResult::Failed:
        return "failed";
    case MidiResult::Busy:
        return "busy";
    case MidiResult::NotPermitted:
        return "not permitted";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

MidiClock SteadyMidiClock()
{
    return [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Whole milliseconds since the steady clock's epoch, truncated; only differences between
        // two readings mean anything.
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    };
}

MidiResult MidiOutput::SendLongAndWait(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout)
{
    // Shared with the completion, which may run long after a time-out.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<MidiResult> result;
    };
    // Shared so that the completion's copy keeps the mutex and result alive after this function
    // has returned on time-out.
    auto waiter = std::make_shared<Waiter>();
    const MidiResult sent = SendLong(bytes, [waiter](MidiResult result) {
        std::lock_guard lock(waiter->mutex);
        waiter->result = result;
        waiter->done.notify_all();
    });
    // On failure SendLong never runs the completion, so there is nothing to wait for.
    if (sent != MidiResult::Ok)
        return sent;
    std::unique_lock lock(waiter->mutex);
    if (!waiter->done.wait_for(lock, timeout, [&] { return waiter->result.has_value(); }))
        return MidiResult::TimedOut;
    return *waiter->result;
}

namespace {

struct NoticeSink {
    std::mutex mutex;
    MidiNoticeSink sink;
};

NoticeSink& TheNoticeSink()
{
    static NoticeSink notice;
    return notice;
}

} // namespace

void SetMidiNoticeSink(MidiNoticeSink sink)
{
    NoticeSink& notice = TheNoticeSink();
    std::lock_guard lock(notice.mutex);
    notice.sink = std::move(sink);
}

void ReportMidiNotice(const std::string& line)
{
    NoticeSink& notice = TheNoticeSink();
    std::lock_guard lock(notice.mutex);
    std::cerr << "tolvar-updater: " << line << '\n';
    if (notice.sink)
        notice.sink(line);
}

}
