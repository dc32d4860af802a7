// The demo's command line: which options there are, what values they take and
// what each run does with them. PARSEOPTIONS is a pure function of the
// arguments (it prints nothing, ends nothing and touches no global), so the
// process entry, the tests and the fuzzer can all call it as they like.
// Builds on CLI11 and on the run settings of the entry (RUNOPTIONS).
#pragma once

#include <string>

#include "app/run/entry.hpp"

namespace app {

// What the command line asks for: either a run with OPTIONS (EXITCODE -1) or
// an immediate end with EXITCODE after writing OUT to stdout and ERR to stderr
// (--help, --version, a bad option).
struct PARSEDOPTIONS {
  int EXITCODE = -1;  // -1: go on and run; else end with this code
  std::string OUT, ERR;  // text for stdout / stderr
  RUNOPTIONS OPTIONS;
};

PARSEDOPTIONS PARSEOPTIONS(int ARGC, const char* const* ARGV);

}  // namespace app
