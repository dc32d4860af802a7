// SPDX-License-Identifier: MIT
// The process's own figures (see run_figures.hpp).
#include "app/run/run_figures.hpp"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace app {

namespace {

double boottime_ms() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When the kernel made this process, on the clock of boottime_ms: field 22
// of /proc/self/stat, in clock ticks since boot. 0 if unreadable.
double process_created_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 > text.size()) return 0.0;
  std::istringstream fields(text.substr(close_paren + 2));
  std::string field;
  // After the name, the state is field 3; the start time is field 22.
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long start_ticks = 0;
  if (!(fields >> start_ticks)) return 0.0;
  return static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Taken while the program's static objects are made: after the loader has
// mapped the program and its libraries, before main.
const double loaded_ms = boottime_ms();

// The kernel counts from the fork, not from the exec; a shell may fork long
// before it runs us (bash runs a script's last command in the forked
// subshell itself). A gap beyond what loading could take means that, and the
// start is then taken as when the program was loaded.
constexpr double MOST_LOADING_MS = 2000.0;

double started_ms() {
  static const double started = [] {
    const double created = process_created_ms();
    return created > 0.0 && loaded_ms - created < MOST_LOADING_MS ? created : loaded_ms;
  }();
  return started;
}

}  // namespace

double process_ms() { return boottime_ms() - started_ms(); }

double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

std::string benchmark_line(std::int64_t FRAMES, double SECONDS, double STARTUPMS, double PEAKMIB,
                           bool INTERRUPTED) {
  // A few frames cut short by a signal take some hundredths of a second: at
  // three decimals their rate could not be had again from the line.
  const auto decimals = [](double x, int fewest) {
    int d = fewest;
    for (double scaled = x * std::pow(10.0, d); x > 0 && scaled < 1000.0 && d < 9; scaled *= 10.0) ++d;
    return d;
  };
  const double fps = SECONDS > 0.0 ? static_cast<double>(FRAMES) / SECONDS : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, "frames %lld seconds %.*f fps %.*f startup_ms %.1f peak_rss_mib %.1f%s\n",
                static_cast<long long>(FRAMES), decimals(SECONDS, 3), SECONDS, decimals(fps, 2), fps, STARTUPMS,
                PEAKMIB, INTERRUPTED ? " interrupted" : "");
  return line;
}

}  // namespace app
