// The firmware transfer, on the engine's worker thread: the start pair, then the image in
// acknowledged blocks, with progress after each block.
#include "Engine/UpdateEngine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Platform/Clock/Clock.h"
#include "Platform/Process/Process.h"
#include "QNFramework/Midi/MidiRenderPort.h"
#include "QNFramework/Utilities/Storage/QNFile.h"

using namespace QN;

namespace {

void Pause(std::uint16_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What SendFirmwareData answers when every block was acknowledged but the keyboard went away
// in the hold after the last one: the image was never confirmed.
constexpr QNRESULT kUnconfirmed = static_cast<QNRESULT>(0x8000B010u);

} // namespace

void LUpdateEngine::SetWaitClock(std::shared_ptr<const WaitClock> clock)
{
    MutexLock lock(mEngineLock);
    mWaitClock = std::move(clock);
    if (mLink)
        mLink->SetWaitClock(mWaitClock);
}

QNRESULT LUpdateEngine::PerformUpdate()
{
    // Whatever ends the process from here on leaves the keyboard in update mode, half written: its
    // user is told. The run's end does not clear this but hands it over, before the end is told
    // (a signal or a lost display before the window had heard of the end said nothing): a failure
    // or an abort leaves it as it is, also one before the start pair (the keyboard stays in the
    // update mode it was found in, as the window says then too); a whole image replaces it.
    Platform::Process::SetTerminationNotice(kLeftInUpdateModeNotice);
    // 120 pauses of 2 ms for a typical image: a slack of 50 us on each is 2.5 % of the run.
    const Platform::Process::PreciseTimers precise;
    mUpdateStatus.store(UPDATE_STATUS_IN_PROGRESS);
    mTransferEnd.store(TransferEnd::None);
    mKeyboardAborted.store(false);
    DeviceDefinition names;
    {
        MutexLock lock(mEngineLock);
        mKeyboardGone = false;
        mAwaited = Awaited::Nothing;
        const DeviceDefinitionEx* selected = FoundDevice(mSelectedIndex.load());
        if (selected)
            names = selected->definition;
    }
    // An empty name would match any port.
    if (names.updateInPortName.IsEmpty() || names.updateOutPortName.IsEmpty())
        return FailUpdate(TransferEnd::PortsUnavailable, REASON_DEVICE_ACCESS_FAILURE);
    const WString& in = names.updateInPortName;
    const WString& out = names.updateOutPortName;
    const RCPtr<LMidiCommInterface> link = GetLink();
    Port capture, render;
    if (!OpenBoth(link, in, out, capture, render))
        return FailUpdate(TransferEnd::PortsUnavailable, REASON_DEVICE_ACCESS_FAILURE);

    File file;
    Array<unsigned char> image;
    if (!ReadImage(file, image))
        return FailUpdate(TransferEnd::ImageUnusable, REASON_FILE_ACCESS_FAILURE);

    Array<signed char> start;
    BuildStartMessages(start);
    ExpectAnswer(false);
    link->Send(render, start);
    switch (AwaitAnswer()) {
    case Answer::Aborted:
        return EndAborted();
    case Answer::TimedOut:
        return FailUpdate(TransferEnd::NoStartAcknowledge);
    case Answer::KeyboardGone:
        return FailUpdate(TransferEnd::StoppedAnswering, REASON_DEVICE_ACCESS_FAILURE);
    case Answer::Acknowledged:
        break;
    }
    // The keyboard takes the blocks on freshly opened ports.
    capture = nullptr;
    render = nullptr;

    const QNRESULT r = SendFirmwareData(image, in, out);
    if (r == E_ABORT)
        return EndAborted();
    if (QN_FAILED(r)) {
        FailUpdate(r == kUnconfirmed ? TransferEnd::Unconfirmed : TransferEnd::StoppedAnswering,
                   REASON_DEVICE_ACCESS_FAILURE);
        return E_FAIL;
    }
    // Only while the notice is still the run's own: one taken over meanwhile (a quiet run that
    // stopped the transfer and said so) is not said again.
    Platform::Process::ReplaceTerminationNotice(kLeftInUpdateModeNotice, kAwaitsPowerCycleNotice);
    mUpdateStatus.store(UPDATE_STATUS_COMPLETED);
    return r;
}

QNRESULT LUpdateEngine::EndAborted()
{
    // The receive handler notes the keyboard's abort under the lock, after the abort itself.
    MutexLock lock(mEngineLock);
    if (mKeyboardAborted.load())
        mTransferEnd.store(TransferEnd::KeyboardAborted);
    mUpdateStatus.store(UPDATE_STATUS_ABORTED);
    SetDeviceState(DEVICE_STATE_IN_UPDATE_MODE);
    return E_ABORT;
}

QNRESULT LUpdateEngine::FailUpdate(TransferEnd end, CannotUpdateReason reason)
{
    {
        MutexLock lock(mEngineLock);
        if (DeviceDefinitionEx* selected = FoundDevice(mSelectedIndex.load()))
            selected->cannotUpdateReason = reason;
    }
    return FailUpdate(end);
}

QNRESULT LUpdateEngine::FailUpdate(TransferEnd end)
{
    mTransferEnd.store(end);
    mUpdateStatus.store(UPDATE_STATUS_FAILED);
    SetDeviceState(DEVICE_STATE_CANNOT_UPDATE);
    return E_FAIL;
}

// The stored path is opened as it stands: it is the one that FileExists accepted.
bool LUpdateEngine::ReadImage(File& file, Array<unsigned char>& image)
{
    WString path;
    if (QN_FAILED(GetFirmwareFilePath(path)))
        return false;
    try {
        if (file.Open(path, WString(), File::kRead) != S_OK)
            return false;
        // An empty image would start the keyboard's update and then write nothing, and one past
        // any keyboard's flash would be read whole and sent for minutes before failing: both are
        // refused before anything is sent, like an unreadable one.
        const std::int64_t length = file.GetLength();
        if (length <= 0 || length > kMaxImageBytes || image.SetCount(static_cast<int>(length)) != length)
            return false;
        int done = 0;
        while (done < image.GetCount()) {
            const int got = file.Read(image.GetData() + done, image.GetCount() - done, done);
            if (got <= 0)
                return false;
            done += got;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void LUpdateEngine::ExpectAnswer(bool last)
{
    MutexLock lock(mEngineLock);
    mAwaited = last ? Awaited::LastAnswer : Awaited::Answer;
}

LUpdateEngine::Answer LUpdateEngine::AwaitAnswer()
{
    std::shared_ptr<const WaitClock> clock;
    {
        MutexLock lock(mEngineLock);
        clock = mWaitClock;
    }
    WaitDeadline deadline(std::move(clock), mAcknowledgeWaitMs.load());
    bool settled = false;
    for (;;) {
        // Reset before looking: an answer that comes after the look sets the light again.
        mAckEvent.Reset();
        {
            MutexLock lock(mEngineLock);
            if (mAwaited == Awaited::Acknowledged || mAwaited == Awaited::LastAcknowledged)
                return Answer::Acknowledged;
            if (mAbortRequested.load())
                return Answer::Aborted;
            if (mKeyboardGone)
                return Answer::KeyboardGone;
        }
        const std::int64_t left = deadline.Left();
        if (left > 0) {
            settled = false;
            deadline.Wait(mAckEvent, left);
            continue;
        }
        // The time is up, but an answer that reached the program may still wait for delivery:
        // it is heard before the keyboard is taken for silent.
        if (settled)
            return Answer::TimedOut;
        settled = true;
        DeliverWhatArrived();
        deadline.Resume();
    }
}

void LUpdateEngine::DeliverWhatArrived()
{
    if (const RCPtr<LMidiCommInterface> link = GetLink())
        link->DeliverWhatArrived();
}

void LUpdateEngine::PauseAfterAnswer()
{
    std::chrono::steady_clock::time_point answeredAt;
    {
        MutexLock lock(mEngineLock);
        answeredAt = mAnsweredAt;
    }
    Platform::SleepUntil(answeredAt + std::chrono::milliseconds(mBlockPause.load()));
}

QNRESULT LUpdateEngine::SendFirmwareData(const IArray<unsigned char>& image, const WString& inName,
                                         const WString& outName)
{
    const RCPtr<LMidiCommInterface> link = GetLink();
    Port render, capture;
    if (!link || QN_FAILED(link->OpenRenderPort(outName, render)) || QN_FAILED(link->OpenCapturePort(inName, capture)) ||
        !render || !capture)
        return E_FAIL;
    {
        MutexLock lock(mEngineLock);
        RegisterHandler(link);
    }
    const int size = image.GetCount();
    const int blockSize = std::max<int>(1, mBlockSize.load());
    // Rounded up without adding first: an image near the largest size must not wrap to no blocks.
    const int blocks = size / blockSize + (size % blockSize != 0);
    int pos = 0;
    Array<signed char> message;
    for (int k = 0; k < blocks; ++k) {
        // An abort that came with or after the last acknowledge ends the run here.
        if (mAbortRequested.load())
            return E_ABORT;
        ExpectAnswer(k == blocks - 1);
        const int n = std::min(blockSize, size - pos);
        message.SetCount(n);
        for (int i = 0; i < n; ++i)
            message[i] = static_cast<signed char>(image[pos + i]);
        pos += n;
        BuildDataBlockMessage(message);
        if (link->Send(render, message) < 0)
            return E_FAIL;
        PostFirmwareUpdateProgress(std::min(1.0, static_cast<double>(pos) / size), true, -1);
        switch (AwaitAnswer()) {
        case Answer::Aborted:
            return E_ABORT;
        case Answer::TimedOut:
        case Answer::KeyboardGone:
            return E_FAIL;
        case Answer::Acknowledged:
            break;
        }
        if (k < blocks - 1)
            PauseAfterAnswer();
    }
    // Every block is acknowledged, but the keyboard has not confirmed the image yet: it may
    // still refuse it, or go away, until the hold has passed.
    switch (AwaitLateAbort()) {
    case Answer::Aborted:
        return E_ABORT;
    case Answer::KeyboardGone:
        return kUnconfirmed;
    default:
        break;
    }
    // The keyboard judges the transfer by whether it was still there, and quiet, when the updater
    // let go of its update port: one cut at the very end of the hold lost the image with it.
    const bool connected = LetGo(render);
    capture = nullptr;
    return connected ? S_OK : kUnconfirmed;
}

LUpdateEngine::Answer LUpdateEngine::AwaitLateAbort()
{
    std::chrono::steady_clock::time_point answeredAt;
    std::shared_ptr<const WaitClock> clock;
    {
        MutexLock lock(mEngineLock);
        answeredAt = mAnswerSeenAt;
        clock = mWaitClock ? mWaitClock : SteadyWaitClock();
    }
    const std::uint16_t pauseMs = mBlockPause.load();
    const std::int64_t waitMs = std::max<std::uint32_t>(pauseMs, mLateAbortWaitMs.load());
    // The hold counts from the last acknowledge, and the worker comes here the block pause after
    // it. Later than that, the program was stopped meanwhile, and so was the thread that would
    // deliver a refusal sent with the acknowledge: as in every wait, the stop is not the
    // keyboard's silence. A longer hold only keeps the keyboard waiting for its let-go.
    const std::int64_t sinceAnswer = std::chrono::ceil<std::chrono::milliseconds>(clock->Now() - answeredAt).count();
    std::int64_t holdMs = std::max<std::int64_t>(0, waitMs - sinceAnswer);
    if (sinceAnswer > pauseMs + std::int64_t(WaitDeadline::kStallMarginMs))
        holdMs = std::max<std::int64_t>(holdMs, WaitDeadline::kAfterStallWaitMs);
    WaitDeadline deadline(std::move(clock), static_cast<std::uint32_t>(holdMs));
    bool settled = false;
    for (;;) {
        // Reset before looking: an abort that comes after the look sets the light again.
        mAckEvent.Reset();
        const std::int64_t left = deadline.Left();
        {
            MutexLock lock(mEngineLock);
            if (mAbortRequested.load())
                return Answer::Aborted;
            if (mKeyboardGone)
                return Answer::KeyboardGone;
            // Decided with the look, under the lock, once what had reached the program by the
            // hold's end is delivered: a hold that passed quietly makes the image whole, as the
            // keyboard sees it once the port is let go; nothing after changes that.
            if (left <= 0 && settled) {
                mAwaited = Awaited::Released;
                return Answer::Acknowledged;
            }
        }
        if (left <= 0) {
            settled = true;
            DeliverWhatArrived();
            deadline.Resume();
            continue;
        }
        settled = false;
        deadline.Wait(mAckEvent, left);
    }
}

bool LUpdateEngine::LetGo(Port& render)
{
    const RCPtr<LMidiRenderPort> port = RCPtr<LMidiRenderPort>::DynamicCast(render);
    render = nullptr;
    return port && port->CloseConnected();
}

QNRESULT LUpdateEngine::SendSysEx(const IArray<signed char>& bytes, const Port& renderPort)
{
    const RCPtr<LMidiCommInterface> link = GetLink();
    if (!renderPort || !link)
        return E_FAIL;
    Array<signed char> message;
    message.AddItem(static_cast<signed char>(0xF0));
    message.AppendItems(bytes);
    message.AddItem(static_cast<signed char>(0xF7));
    return link->Send(renderPort, message);
}

// A sender for a stream of ready SysEx messages, each ended by F7 or 0x0D (which is dropped).
QNRESULT LUpdateEngine::SendSysExStream(const IArray<unsigned char>& stream, const WString&, const WString& outName)
{
    const RCPtr<LMidiCommInterface> link = GetLink();
    Port render;
    if (!link || QN_FAILED(link->OpenRenderPort(outName, render)) || !render)
        return E_FAIL;
    Array<signed char> collected;
    const int size = stream.GetCount();
    for (int pos = 0; pos < size && !mAbortRequested.load(); ++pos) {
        const unsigned char byte = stream[pos];
        if (byte == 0xF0)
            continue;
        if (byte != 0xF7 && byte != 0x0D) {
            collected.AddItem(static_cast<signed char>(byte));
            continue;
        }
        if (collected.GetCount() == 0 || SendSysEx(collected, render) < 0)
            return E_FAIL;
        PostFirmwareUpdateProgress(std::min(1.0, static_cast<double>(pos + 1) / size), true, -1);
        collected.RemoveAll();
        Pause(mBlockPause.load());
    }
    return mAbortRequested.load() ? E_ABORT : S_OK;
}
