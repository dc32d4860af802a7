// Signals, stdout's errors and quiet stderr (see signals_and_streams.hpp).
#include "app/run/signals_and_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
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

}  // namespace app
