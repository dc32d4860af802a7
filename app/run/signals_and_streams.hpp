// SPDX-License-Identifier: MIT
// What a run needs from the process around it: SIGINT, SIGTERM and SIGHUP
// turned into a request to end the run (as Escape ends it), standard output
// whose write errors are caught (a closed pipe ends the run too), SDL's and
// the driver's own chatter on stderr kept from the user (the figures a
// benchmark reports are in run_figures.hpp), and the end of a process that
// something unforeseen (an exception nobody caught) stops. Builds on POSIX
// signals and file descriptors, the temporary files of
// app/output/output_file.hpp and the fatal path of framework/runtime_check.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// From now on SIGINT, SIGTERM and SIGHUP only set a flag that is_stop_requested
// reads (but for one the caller ignores, as nohup does SIGHUP; none stays
// blocked), and SIGPIPE is ignored (a closed output is seen by print_out).
// The process entry calls it before anything else, so that no signal finds
// the run without it; restore_stop_signals puts the handlers before back.
void catch_stop_signals();
void restore_stop_signals();
bool is_stop_requested();
// The signal that asked to stop, 0 if none did.
int pending_stop_signal();

// While on (the question at start, before anything is drawn or written), a
// stop signal ends the process at once with exit code 0.
void set_stop_at_once(bool ON);

// While on (the part of a run that needs the display), a stop signal after
// which the run has not let go of the display within STOP_GRACE_SECONDS ends
// the process: its temporary files are removed, a line on stderr says why,
// and the exit code is 128 + the signal's number. A display that does not
// answer (its server stopped, or not reading) cannot hold a stopped run. A
// signal taken before the watch began counts from when it begins.
inline constexpr unsigned STOP_GRACE_SECONDS = 3;
void watch_stop(bool on);

// Ends the process through the fatal path for the exception in flight (or
// none): "clouds: not enough memory" for std::bad_alloc, the system's words
// for a std::system_error; temporary files are removed first. For main's
// last catch and for std::set_terminate (an exception on another thread).
inline constexpr int FATAL_EXIT_CODE = 1;
[[noreturn]] void end_on_exception() noexcept;

// Writes TEXT to stdout at once. A closed pipe asks the run to stop (as a
// signal does); any other failure is kept for finish_stdout.
void print_out(const std::string& TEXT);

// At the end of the process: flushes stdout; if anything written to it was
// lost (but for a closed pipe) says "clouds: write error: REASON" on stderr
// and returns 1, else CODE.
int finish_stdout(int CODE);

// While one lives, whatever is written to stderr (fd 2) goes nowhere: for
// the set-up steps in which libraries print warnings about the environment.
class QuietStderr {
 public:
  explicit QuietStderr(bool QUIET);
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace app
