// SPDX-License-Identifier: MIT
// The threads the program's parallel work uses (see cpu_budget.hpp).
#include "app/sky/cpu_budget.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace app {

namespace {

// Settles on one thread count for the process and keeps it. A valid CLOUDS_THREADS wins outright;
// otherwise the affinity count is the start, and the tightest cgroup quota can only lower it. The
// quota search walks from the process's own cgroup up to the mount root, reading files through
// this helper. A file that can't be opened reads as empty text, which the callers take as no limit
// at that level.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// QUOTA / PERIOD rounded up, for a quota that is set (a positive number).
std::optional<std::size_t> cpus_of(double quota, double period) {
  // Written as negations so that NaN is refused too, along with the -1 that cgroup v1 uses for no
  // quota.
  if (!(quota > 0) || !(period > 0)) return std::nullopt;
  // 150000 / 100000 is 1.5 and gives 2. The small subtraction keeps a rounding error just above a
  // whole number from adding a CPU, and the floor of 1 covers tiny quotas.
  return static_cast<std::size_t>(std::max(1.0, std::ceil(quota / period - 1e-9)));
}

void tighten(std::optional<std::size_t>& best, std::optional<std::size_t> limit) {
  if (limit && (!best || *limit < *best)) best = limit;
}

// The cgroup path and every one above it, "/a/b" -> "/a/b", "/a", "".
template <class Visit>
void each_level(std::string path, Visit visit) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    visit(path);
    const std::size_t slash = path.rfind('/');
    // The test follows the visit, so the empty path, the mount root itself, is visited once before
    // the walk ends; "/" is trimmed to that at the start.
    if (slash == std::string::npos || path.empty()) return;
    path.resize(slash);
  }
}

}  // namespace

std::optional<std::size_t> threads_from_text(const std::string& text) {
  std::size_t n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  // The whole text must be digits: "4x" stops short of the end, and " 4" or "-1" does not parse at
  // all.
  if (error != std::errc() || at != end || text.empty() || n < 1 || n > MOST_THREADS) return std::nullopt;
  return n;
}

std::size_t affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<std::size_t>(CPU_COUNT(&set));
}

std::optional<std::size_t> quota_cpus(const std::string& root, const std::string& self) {
  std::optional<std::size_t> best;
  std::istringstream lines(self);
  for (std::string line; std::getline(lines, line);) {
    // "ID:CONTROLLERS:PATH"; cgroup v2's line has ID 0 and no controllers.
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    // Without a first colon, first + 1 wraps to 0, so the second search is still well defined and
    // the line is skipped here.
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      each_level(path, [&](const std::string& level) {
        // "max 100000" or "QUOTA PERIOD".
        std::istringstream max(read_text(root + level + "/cpu.max"));
        std::string quota;
        double period = 0;
        // A missing or empty cpu.max fails the extraction and sets no limit.
        if (max >> quota >> period && quota != "max") tighten(best, cpus_of(std::atof(quota.c_str()), period));
      });
      continue;
    }
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
      // Whole names are compared, so "cpu,cpuacct" matches but "cpuset" does not.
      if (name != "cpu") continue;
      // The controller may be mounted under any of these names. Finding one quota twice does no
      // harm, since tighten keeps the minimum.
      for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"}) {
        each_level(path, [&](const std::string& level) {
          const std::string dir = root + mount + level;
          const std::string quota = read_text(dir + "/cpu.cfs_quota_us");
          const std::string period = read_text(dir + "/cpu.cfs_period_us");
          if (!quota.empty() && !period.empty())
            tighten(best, cpus_of(std::atof(quota.c_str()), std::atof(period.c_str())));
        });
      }
    }
  }
  return best;
}

std::size_t usable_cpus() {
  // Initialised once, even with several threads calling; later changes to the environment,
  // affinity or quota go unseen.
  static const std::size_t count = [] {
    if (const char* text = std::getenv("CLOUDS_THREADS"); text && *text) {
      if (std::optional<std::size_t> n = threads_from_text(text)) return *n;
      std::fprintf(stderr, "clouds: CLOUDS_THREADS=%.40s is not a thread count from 1 to %zu; ignored\n", text,
                   MOST_THREADS);
    }
    std::size_t n = affinity_cpus();
    // hardware_concurrency may itself return 0, hence the floor of 1.
    if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
    if (std::optional<std::size_t> quota = quota_cpus("/sys/fs/cgroup", read_text("/proc/self/cgroup")))
      n = std::min(n, *quota);
    return std::max<std::size_t>(1, n);
  }();
  return count;
}

}  // namespace app
