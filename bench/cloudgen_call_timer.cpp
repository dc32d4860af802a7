// SPDX-License-Identifier: MIT
// The C++ side of the Python bench (cloudgen_python_bench.py): times
// cloudgen::generate as a program linked to the shared library calls it,
// the picture made and dropped each call. For every number N read from stdin
// it times N calls and prints their mean in microseconds, so that the bench
// can run its batches in turn with Python's in the same moments.
// Builds on the cloudgen library.
//
//   cloudgen_call_timer SIZE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cloudgen/cloudgen.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cloudgen_call_timer SIZE   (then batch sizes on stdin)\n");
    return 2;
  }
  cloudgen::Params params;
  params.size = std::atoi(argv[1]);
  std::size_t bytes = 0;  // used, so that no call can be left out
  int calls = 0;
  while (std::scanf("%d", &calls) == 1 && calls > 0) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) bytes += cloudgen::generate(params).size();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count() / calls);
    std::fflush(stdout);
  }
  return bytes > 0 ? 0 : 1;
}
