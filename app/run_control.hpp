// What a run needs from the process around it: SIGINT, SIGTERM and SIGHUP
// turned into a request to end the run (as Escape ends it), standard output
// whose write errors are caught (a closed pipe ends the run too), SDL's and
// the driver's own chatter on stderr kept from the user, and the figures a
// benchmark reports (time since the process started, peak memory).
// Builds on POSIX signals, file descriptors and /proc.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// From now on SIGINT, SIGTERM and SIGHUP only set a flag that STOPREQUESTED
// reads (but for one the caller ignores, as nohup does SIGHUP; none stays
// blocked), and SIGPIPE is ignored (a closed output is seen by PRINTOUT).
// The process entry calls it before anything else, so that no signal finds
// the run without it; RESTORESTOPSIGNALS puts the handlers before back.
void CATCHSTOPSIGNALS();
void RESTORESTOPSIGNALS();
bool STOPREQUESTED();
// The signal that asked to stop, 0 if none did.
int STOPSIGNAL();

// While on (the question at start, before anything is drawn or written), a
// stop signal ends the process at once with exit code 0.
void STOPATONCE(bool ON);

// Writes TEXT to stdout at once. A closed pipe asks the run to stop (as a
// signal does); any other failure is kept for FINISHSTDOUT.
void PRINTOUT(const std::string& TEXT);

// At the end of the process: flushes stdout; if anything written to it was
// lost (but for a closed pipe) says "clouds: write error: REASON" on stderr
// and returns 1, else CODE.
int FINISHSTDOUT(int CODE);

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

// The benchmark's line: FRAMES drawn in SECONDS, their rate, the start-up and
// peak memory figures, and "interrupted" for a run cut short. The seconds and
// the rate each keep at least four significant digits (and three and two
// decimals), so that a short run's rate can be told again from its line.
std::string BENCHMARKLINE(std::int64_t FRAMES, double SECONDS, double STARTUPMS, double PEAKMIB, bool INTERRUPTED);

}  // namespace app
