// Signals, quiet stderr and the process's own figures (see run_control.hpp).
#include "app/run_control.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace app {

namespace {

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t stop_at_once = 0;
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3]{}, previous_pipe{};
bool caught = false;
int stdout_error = 0;  // errno of the first lost write to stdout, EPIPE aside

extern "C" void on_stop_signal(int sig) {
  if (stop_at_once) _exit(0);
  stop_signal = sig;
  stop_requested = 1;
}

}  // namespace

void CATCHSTOPSIGNALS() {
  stop_requested = 0;
  stop_signal = 0;
  struct sigaction action{};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigset_t stops;
  sigemptyset(&stops);
  for (int i = 0; i < 3; ++i) {
    sigaction(STOP_SIGNALS[i], &action, &previous[i]);
    // A signal the caller ignores stays ignored (nohup's SIGHUP).
    if (previous[i].sa_handler == SIG_IGN) sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    sigaddset(&stops, STOP_SIGNALS[i]);
  }
  // One sent before now, held back by a mask the caller left, comes now.
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe);
  caught = true;
}

void RESTORESTOPSIGNALS() {
  if (!caught) return;
  for (int i = 0; i < 3; ++i) sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
  sigaction(SIGPIPE, &previous_pipe, nullptr);
  caught = false;
}

bool STOPREQUESTED() { return stop_requested != 0; }

int STOPSIGNAL() { return stop_signal; }

void STOPATONCE(bool ON) {
  stop_at_once = ON;
  if (ON && stop_requested) _exit(0);
}

void PRINTOUT(const std::string& TEXT) {
  errno = 0;
  if (std::fputs(TEXT.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return;
  const int e = errno ? errno : EIO;
  if (e == EPIPE) {
    stop_requested = 1;
  } else if (!stdout_error) {
    stdout_error = e;
  }
  // Later text would only fail again, or come out torn.
  std::clearerr(stdout);
}

int FINISHSTDOUT(int CODE) {
  errno = 0;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && errno != EPIPE && !stdout_error)
    stdout_error = errno ? errno : EIO;
  if (!stdout_error) return CODE;
  std::fprintf(stderr, "clouds: write error: %s\n", std::strerror(stdout_error));
  return 1;
}

QUIETSTDERR::QUIETSTDERR(bool QUIET) {
  if (!QUIET) return;
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ >= 0) dup2(null, STDERR_FILENO);
  close(null);
}

QUIETSTDERR::~QUIETSTDERR() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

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

double PROCESSMS() { return boottime_ms() - started_ms(); }

double PEAKRESIDENTMIB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

std::string BENCHMARKLINE(std::int64_t FRAMES, double SECONDS, double STARTUPMS, double PEAKMIB, bool INTERRUPTED) {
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
