#include "QNFramework/Midi/MidiCaptureNotificationData.h"

#include <new>

#include "QNFramework/Utilities/Storage/ReuseAllocator.h"

namespace QN {

namespace {

using CaptureAllocator = ReuseAllocator<LMidiCaptureNotificationData, 4>;

// Never destroyed: captured messages may still be held by late threads and static destructors.
CaptureAllocator& Allocator()
{
    static auto* allocator = new CaptureAllocator(true);
    return *allocator;
}

// Made before the program's entry, so the first message pays nothing for it.
[[maybe_unused]] const CaptureAllocator& gEarlyAllocator = Allocator();

}

RCPtr<LMidiCaptureNotificationData> LMidiCaptureNotificationData::Create(const StringT<wchar_t, char>& portName)
{
    return RCPtr<LMidiCaptureNotificationData>(new LMidiCaptureNotificationData(portName));
}

void* LMidiCaptureNotificationData::operator new(std::size_t size)
{
    if (void* block = Allocator().Allocate(size))
        return block;
    throw std::bad_alloc();
}

void LMidiCaptureNotificationData::operator delete(void* block)
{
    Allocator().Free(block);
}

}
