// SPDX-License-Identifier: MIT
// The demo's command line: which options there are, what values they take and
// what each run does with them. parse_options is a pure function of the
// arguments (it prints nothing, ends nothing and touches no global), so the
// process entry, the tests and the fuzzer can all call it as they like.
// Builds on CLI11 and on the run settings of the entry (RunOptions).
#pragma once

#include <string>

#include "app/run/entry.hpp"

namespace app {

// What the command line asks for: either a run with OPTIONS (EXITCODE -1) or
// an immediate end with EXITCODE after writing OUT to stdout and ERR to stderr
// (--help, --version, a bad option).
struct ParsedOptions {
  int exit_code = -1;  // -1: go on and run; else end with this code
  std::string out, err;  // text for stdout / stderr
  RunOptions options;
};

ParsedOptions parse_options(int ARGC, const char* const* ARGV);

}  // namespace app
