// SPDX-License-Identifier: MIT
// The process entry of the clouds demo: takes the stop signals before any
// work starts, reads the command line (options for scripted runs; none means
// the usual question at start), runs the demo and checks that what it wrote
// on stdout got there. Whatever escapes the run (too little memory, a thread
// the system refuses) ends it through the fatal path with a message, on
// this thread or any other, never with an abort.
#include <cstdio>
#include <exception>

#include "app/run/entry.hpp"
#include "app/run/options.hpp"
#include "app/run/signals_and_streams.hpp"

int main(int argc, char** argv) try {
  std::set_terminate(app::end_on_exception);
  app::CATCHSTOPSIGNALS();
  const app::PARSEDOPTIONS parsed = app::PARSEOPTIONS(argc, argv);
  if (!parsed.OUT.empty()) app::PRINTOUT(parsed.OUT);
  std::fputs(parsed.ERR.c_str(), stderr);
  if (parsed.EXITCODE >= 0) return app::FINISHSTDOUT(parsed.EXITCODE);
  app::RUNOPTIONS options = parsed.OPTIONS;
  // The program, unlike a test or another user of the library, tunes the
  // allocator for its first frame.
  options.TUNESTARTUP = true;
  return app::FINISHSTDOUT(app::RUN(options));
} catch (...) {
  // Unwound to here: what the run held (its window, its files) is let go.
  app::end_on_exception();
}
