/*
 * Times an interval as the difference of two 32-bit readings of a monotonic clock, which changes
 * to the system time do not disturb.
 */
#include "startup/StopWatch.h"

#include <chrono>

std::uint32_t StopWatch::TickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Only the low 32 bits are kept: 4294967301 ms reads as 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void StopWatch::StartTimer() { m_start = TickCount(); }

int StopWatch::EndTimer() const { return Elapsed(m_start, TickCount()); }
