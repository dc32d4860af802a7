// The process entry of the clouds demo: reads the command line (options for
// scripted runs; none means the usual question at start) and runs the demo.
#include <cstdio>

#include "app/entry.hpp"
#include "app/options.hpp"

int main(int argc, char** argv) {
  const app::PARSEDOPTIONS parsed = app::PARSEOPTIONS(argc, argv);
  std::fputs(parsed.OUT.c_str(), stdout);
  std::fputs(parsed.ERR.c_str(), stderr);
  if (parsed.EXITCODE >= 0) return parsed.EXITCODE;
  app::RUNOPTIONS options = parsed.OPTIONS;
  // The program, unlike a test or another user of the library, tunes the
  // allocator for its first frame.
  options.TUNESTARTUP = true;
  return app::RUN(options);
}
