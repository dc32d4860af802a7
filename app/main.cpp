// The process entry of the clouds demo: takes the stop signals before any
// work starts, reads the command line (options for scripted runs; none means
// the usual question at start), runs the demo and checks that what it wrote
// on stdout got there.
#include <cstdio>

#include "app/run/entry.hpp"
#include "app/run/options.hpp"
#include "app/run/signals_and_streams.hpp"

int main(int argc, char** argv) {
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
}
