// SPDX-License-Identifier: MIT
// The figures a benchmark reports about the process itself: the time since
// it started and its peak memory, and the benchmark's line. Builds on the POSIX clocks and /proc.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Milliseconds since the process started (from the kernel's start time, so
// the loading of the program and its libraries counts too; if the process
// was forked long before it ran this program, from when it was loaded).
double process_ms();

// The most memory the process has had resident so far, in MiB.
double peak_resident_mib();

// The benchmark's line: FRAMES drawn in SECONDS, their rate, the start-up and
// peak memory figures, and "interrupted" for a run cut short. The seconds and
// the rate each keep at least four significant digits (and three and two
// decimals), so that a short run's rate can be told again from its line.
std::string benchmark_line(std::int64_t FRAMES, double SECONDS, double STARTUPMS, double PEAKMIB, bool INTERRUPTED);

}  // namespace app
