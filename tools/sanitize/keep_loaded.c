// SPDX-License-Identifier: MIT
/* Preloaded into the sanitizer runs of the tests: a dlclose that keeps every
 * library loaded. SDL and the GL loader unload the GL driver before the leak
 * check runs at exit, which leaves the driver's allocations with stacks that
 * end in "unknown module"; kept loaded, their frames name the driver's library
 * and our suppressions can say which libraries are not ours. It must not be
 * built with the sanitizers itself (it would pull their runtime in ahead of the
 * program's). */
#include <dlfcn.h>

int dlclose(void *handle) {
  (void)handle;
  return 0;
}
