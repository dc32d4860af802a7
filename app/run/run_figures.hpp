// SPDX-License-Identifier: MIT
// The figures a benchmark reports about the process itself: the time since
// it started and its peak memory. Builds on the POSIX clocks and /proc.
#pragma once

namespace app {

// Milliseconds since the process started (from the kernel's start time, so
// the loading of the program and its libraries counts too; if the process
// was forked long before it ran this program, from when it was loaded).
double PROCESSMS();

// The most memory the process has had resident so far, in MiB.
double PEAKRESIDENTMIB();

}  // namespace app
