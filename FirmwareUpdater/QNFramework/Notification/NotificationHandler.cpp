/*
 * Routes failure reports through a replaceable sink held in an atomic function pointer, so setting
 * the sink and reporting can happen on different threads.
 */
#include "QNFramework/Notification/NotificationHandler.h"

#include <atomic>
#include <cstdio>

namespace QN {

namespace {

void WriteToStandardError(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::atomic<NotificationFailureSink> gFailureSink{WriteToStandardError};

}

void SetNotificationFailureSink(NotificationFailureSink sink)
{
    // A null sink falls back to standard error.
    gFailureSink.store(sink ? sink : WriteToStandardError, std::memory_order_release);
}

void ReportNotificationFailure(QNRESULT code, const std::string& where, const char* source, int line)
{
    gFailureSink.load(std::memory_order_acquire)(
        FormatExceptionText("Failed Result", ResultToString(code), where, source, line));
}

}
