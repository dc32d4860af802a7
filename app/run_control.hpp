// What a run needs from the process around it: SIGINT and SIGTERM turned into
// a request to end the frame loop (as Escape ends it), SDL's and the driver's
// own chatter on stderr kept from the user, and the figures a benchmark
// reports (time since the process started, peak memory).
// Builds on POSIX signals, file descriptors and /proc.
#pragma once

namespace app {

// From now on SIGINT and SIGTERM only set a flag that STOPREQUESTED reads;
// the handlers before are put back by RESTORESTOPSIGNALS.
void CATCHSTOPSIGNALS();
void RESTORESTOPSIGNALS();
bool STOPREQUESTED();

// While one lives, whatever is written to stderr (fd 2) goes nowhere: for
// the set-up steps in which libraries print warnings about the environment.
class QUIETSTDERR {
 public:
  explicit QUIETSTDERR(bool QUIET);
  ~QUIETSTDERR();
  QUIETSTDERR(const QUIETSTDERR&) = delete;
  QUIETSTDERR& operator=(const QUIETSTDERR&) = delete;

 private:
  int saved_ = -1;
};

// Milliseconds since the process started (from the kernel's start time, so
// the loading of the program and its libraries counts too; if the process
// was forked long before it ran this program, from when it was loaded).
double PROCESSMS();

// The most memory the process has had resident so far, in MiB.
double PEAKRESIDENTMIB();

}  // namespace app
