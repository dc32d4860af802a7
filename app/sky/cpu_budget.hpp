// SPDX-License-Identifier: MIT
// How many threads the program's parallel work should use: the CPUs this
// process may run on (its affinity mask, as taskset or a container's cpuset
// sets it), no more than a cgroup CPU quota allows where one is set, and
// CLOUDS_THREADS=N in the environment over both. A pool sized by the machine's
// cores instead would start fifteen workers for a process held to two CPUs,
// whose bands then queue behind each other. Builds on Linux's
// sched_getaffinity and the cgroup files under /sys/fs/cgroup.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace app {

// The largest CLOUDS_THREADS taken.
inline constexpr std::size_t MOST_THREADS = 1024;

// The threads to use, at least 1. Works the figure out once and keeps it;
// an unusable CLOUDS_THREADS is said once on stderr and ignored.
std::size_t usable_cpus();

// The parts of usable_cpus(), for tests:
// CLOUDS_THREADS's value read as a count 1..MOST_THREADS, or nullopt.
std::optional<std::size_t> threads_from_text(const std::string& text);
// The CPUs of the affinity mask (0 when it cannot be read).
std::size_t affinity_cpus();
// The CPUs a cgroup quota allows this process, rounded up, the tightest of
// its cgroup and every cgroup above it; nullopt where none is set. ROOT is
// where the cgroup file systems are mounted and SELF the process's cgroup
// list (/proc/self/cgroup's text).
std::optional<std::size_t> quota_cpus(const std::string& root, const std::string& self);

}  // namespace app
