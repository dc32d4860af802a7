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
  app::catch_stop_signals();
  const app::ParsedOptions parsed = app::parse_options(argc, argv);
  if (!parsed.out.empty()) app::print_out(parsed.out);
  std::fputs(parsed.err.c_str(), stderr);
  if (parsed.exit_code >= 0) return app::finish_stdout(parsed.exit_code);
  app::RunOptions options = parsed.options;
  // The program, unlike a test or another user of the library, tunes the
  // allocator for its first frame.
  options.tune_startup = true;
  return app::finish_stdout(app::run_demo(options));
} catch (...) {
  // Unwound to here: what the run held (its window, its files) is let go.
  app::end_on_exception();
}
