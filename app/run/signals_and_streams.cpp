// SPDX-License-Identifier: MIT
// Signals, stdout's errors and quiet stderr (see signals_and_streams.hpp).
#include "app/run/signals_and_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <system_error>

#include "app/output/output_file.hpp"
#include "framework/runtime_check.hpp"

namespace app {

namespace {

// Read by the workers too (an export asks between bands), and written in
// signal handlers: lock-free atomics serve both.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> stop_requested{0};
std::atomic<int> stop_signal{0};
std::atomic<int> stop_at_once{0};
// The watch on the display's part of a run (watch_stop): on, and whether its
// alarm is set.
std::atomic<int> watching{0};
std::atomic<int> alarm_set{0};
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3]{}, previous_pipe{}, previous_alarm{};
bool caught = false;
int stdout_error = 0;  // errno of the first lost write to stdout, EPIPE aside

void set_alarm() {
  if (!alarm_set.exchange(1)) alarm(STOP_GRACE_SECONDS);
}

extern "C" void on_stop_signal(int sig) {
  if (stop_at_once) _exit(0);
  stop_signal = sig;
  stop_requested = 1;
  if (watching) set_alarm();
}

// The run did not end in time after a stop signal: the display holds it (a
// server that is stopped or does not read). Nothing it holds can be waited
// for any more; the temporary files go and the process ends as the signal
// would have ended it.
extern "C" void on_stop_overdue(int) {
  if (!watching) return;
  static constexpr char said[] =
      "clouds: the run did not end within a few seconds of the stop signal (the display does not answer); "
      "ending it now\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, said, sizeof said - 1);
  remove_temporary_files();
  _exit(128 + stop_signal.load());
}

}  // namespace

void catch_stop_signals() {
  stop_requested = 0;
  stop_signal = 0;
  struct sigaction action {};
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
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe);
  struct sigaction overdue {};
  overdue.sa_handler = on_stop_overdue;
  sigemptyset(&overdue.sa_mask);
  sigaction(SIGALRM, &overdue, &previous_alarm);
  caught = true;
}

void restore_stop_signals() {
  if (!caught) return;
  for (int i = 0; i < 3; ++i) sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
  sigaction(SIGPIPE, &previous_pipe, nullptr);
  watch_stop(false);
  sigaction(SIGALRM, &previous_alarm, nullptr);
  caught = false;
}

bool is_stop_requested() { return stop_requested != 0; }

int pending_stop_signal() { return stop_signal; }

void set_stop_at_once(bool ON) {
  stop_at_once = ON;
  if (ON && stop_requested) _exit(0);
}

void watch_stop(bool on) {
  if (on) {
    watching = 1;
    // A signal that came before the watch began counts from now.
    if (stop_signal) set_alarm();
    return;
  }
  watching = 0;
  alarm(0);
  alarm_set = 0;
}

void end_on_exception() noexcept {
  std::string what = "an unexpected error";
  try {
    if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    what = "not enough memory";
  } catch (const std::system_error& e) {
    what = std::string("the system refused: ") + e.what();
  } catch (const std::exception& e) {
    what = std::string("unexpected error: ") + e.what();
  } catch (...) {
  }
  remove_temporary_files();
  framework::fatal_error(what.c_str(), FATAL_EXIT_CODE);
}

void print_out(const std::string& TEXT) {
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

int finish_stdout(int CODE) {
  errno = 0;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && errno != EPIPE && !stdout_error)
    stdout_error = errno ? errno : EIO;
  if (!stdout_error) return CODE;
  std::fprintf(stderr, "clouds: write error: %s\n", std::strerror(stdout_error));
  return 1;
}

QuietStderr::QuietStderr(bool QUIET) {
  if (!QUIET) return;
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ >= 0) dup2(null, STDERR_FILENO);
  close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

}  // namespace app
