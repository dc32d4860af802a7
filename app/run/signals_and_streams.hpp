// What a run needs from the process around it: SIGINT, SIGTERM and SIGHUP
// turned into a request to end the run (as Escape ends it), standard output
// whose write errors are caught (a closed pipe ends the run too), and SDL's
// and the driver's own chatter on stderr kept from the user (the figures a
// benchmark reports are in run_figures.hpp). Builds on POSIX signals and file
// descriptors.
#pragma once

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

}  // namespace app
