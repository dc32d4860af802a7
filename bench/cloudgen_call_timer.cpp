// The C++ side of the Python bench (cloudgen_python_bench.py): times
// cloudgen::CLOUDPIXELS as a program linked to the shared library calls it,
// the picture made and dropped each call, and prints the best mean of BATCHES
// batches of CALLS calls, in microseconds. Builds on the cloudgen library.
//
//   cloudgen_call_timer SIZE CALLS BATCHES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cloudgen/cloudgen.hpp"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: cloudgen_call_timer SIZE CALLS BATCHES\n");
    return 2;
  }
  cloudgen::CLOUDPARAMS params;
  params.SIZE = std::atoi(argv[1]);
  const int calls = std::atoi(argv[2]), batches = std::atoi(argv[3]);
  double best = 1e300;
  std::size_t bytes = 0;  // used, so that no call can be left out
  for (int b = 0; b < batches; ++b) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) bytes += cloudgen::CLOUDPIXELS(params).size();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (took.count() / calls < best) best = took.count() / calls;
  }
  std::printf("%.3f %zu\n", best, bytes);
  return 0;
}
