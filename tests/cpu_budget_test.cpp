// SPDX-License-Identifier: MIT
// How many threads the parallel work takes: the affinity mask, cgroup quotas
// (on small trees of real cgroup files) and CLOUDS_THREADS.
#include "app/sky/cpu_budget.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Both ends, 1 and 1024, count as in range. The whole text has to be a number: a sign, a leading
// space, a trailing letter or more digits than the type can hold gives nullopt, not a partly read
// or wrapped value.
TEST(CpuBudget, ThreadCountsAreWholeNumbersInRange) {
  const struct {
    const char* text;
    std::optional<std::size_t> want;
  } cases[] = {
      {"1", 1},
      {"2", 2},
      {"1024", 1024},
      {"0", std::nullopt},
      {"1025", std::nullopt},
      {"-3", std::nullopt},
      {"", std::nullopt},
      {"4x", std::nullopt},
      {" 4", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(app::threads_from_text(c.text), c.want) << '"' << c.text << '"';
}

class CgroupTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name go into the path, so test processes running side by side
    // don't write into each other's tree.
    root_ = fs::temp_directory_path() / ("cpu_budget_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void put(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next quota_cpus() call. Writing the same path again replaces the old text.
    std::ofstream(root_ / path) << text;
  }
  std::string root() const { return root_.string(); }
  fs::path root_;
};

TEST_F(CgroupTree, TheTightestQuotaOnThePathUpCounts) {
  put("cpu.max", "max 100000\n");
  put("ci.slice/cpu.max", "250000 100000\n");  // 2.5 CPUs: 3 threads
  put("ci.slice/job/cpu.max", "max 100000\n");  // none of its own
  // The job's own file says max, so the 3 can only come from ci.slice above it.
  EXPECT_EQ(app::quota_cpus(root(), "0::/ci.slice/job\n"), 3u);
  put("ci.slice/job/cpu.max", "50000 100000\n");  // half a CPU: still one thread
  EXPECT_EQ(app::quota_cpus(root(), "0::/ci.slice/job\n"), 1u);
}

TEST_F(CgroupTree, NoQuotaWhereNoneIsSetOrTheFilesAreMissing) {
  put("cpu.max", "max 100000\n");
  EXPECT_EQ(app::quota_cpus(root(), "0::/\n"), std::nullopt);
  // None of these directories exist, and the root's file sets no limit.
  EXPECT_EQ(app::quota_cpus(root(), "0::/not/there\n"), std::nullopt);
  EXPECT_EQ(app::quota_cpus(root(), ""), std::nullopt);
  put("odd/cpu.max", "garbage\n");
  EXPECT_EQ(app::quota_cpus(root(), "0::/odd\n"), std::nullopt);
}

// The quota is split over two files here: 400000 / 100000 gives 4. The memory line names the same
// path but comes first, so the cpu controller has to be looked for by name. The -1 at the root
// means no limit and must not win as the smaller number.
TEST_F(CgroupTree, CgroupOneQuotasCountToo) {
  put("cpu,cpuacct/docker/x/cpu.cfs_quota_us", "400000\n");
  put("cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n");
  put("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  put("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(app::quota_cpus(root(), "4:memory:/docker/x\n3:cpu,cpuacct:/docker/x\n"), 4u);
}

// usable_cpus() in a child process, which works its figure out afresh:
// with CPUS as its affinity and THREADS (or nothing) as CLOUDS_THREADS.
std::size_t usable_in_child(const std::vector<int>& cpus, const char* threads) {
  const pid_t child = fork();
  if (child == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    // An empty list keeps the mask inherited from the parent. Status 255 lies above the cap of 250
    // below, so a failed pinning can't pass for a count.
    if (!cpus.empty() && sched_setaffinity(0, sizeof set, &set) != 0) _exit(255);
    if (threads)
      setenv("CLOUDS_THREADS", threads, 1);
    else
      unsetenv("CLOUDS_THREADS");
    // An exit status holds only 8 bits, hence the cap. _exit() skips the exit handlers and stdio
    // buffers that the fork copied from the test program.
    _exit(static_cast<int>(std::min<std::size_t>(app::usable_cpus(), 250)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? static_cast<std::size_t>(WEXITSTATUS(status)) : 0;
}

TEST(CpuBudget, TheAffinityMaskAndTheEnvironmentSetTheCount) {
  const std::size_t all = app::affinity_cpus();
  ASSERT_GE(all, 1u);
  // Pinning to CPUs 0 and 1 makes sense only where at least two are usable.
  if (all >= 2) {
    EXPECT_EQ(usable_in_child({0, 1}, nullptr), 2u);
  }
  EXPECT_EQ(usable_in_child({0}, nullptr), 1u);
  EXPECT_EQ(usable_in_child({0}, "6"), 6u) << "CLOUDS_THREADS wins over the mask";
  EXPECT_EQ(usable_in_child({0}, "zero"), 1u) << "an unusable CLOUDS_THREADS is ignored";
  // The unpinned count depends on the machine, so the two runs are compared with each other and
  // not with a fixed number.
  EXPECT_EQ(usable_in_child({}, "0"), usable_in_child({}, nullptr));
}

}  // namespace
