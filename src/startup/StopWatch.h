#pragma once
// Millisecond stopwatch for timing long fills and exports.

#include <cstdint>

class StopWatch {
public:
    // Remembers the current tick count.
    void StartTimer();
    // Milliseconds since StartTimer; the watch keeps running.
    int EndTimer() const;

    // Elapsed ticks between two readings of a 32-bit millisecond counter, across a wrap of the counter.
    static int Elapsed(std::uint32_t start, std::uint32_t now) { return static_cast<int>(now - start); }
    // The current tick count in milliseconds, modulo 2^32.
    static std::uint32_t TickCount();

private:
    std::uint32_t m_start = 0;
};
