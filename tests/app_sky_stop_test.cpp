// SPDX-License-Identifier: MIT
// A sky's work asked to stop: an export whose STOPPED turns true, before it
// starts or a few bands in, ends at the next band or part with nothing
// written, having spent a small part of the processor time that the same
// export spends when left to finish (measured in the same run); and a panel's
// sky dropped in the making ends with its work stopped.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "app/sky/sky.hpp"
#include "app/sky/sky_pictures.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::TempDir;

// Processor time of the whole process, all its threads, in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr std::array<std::uint32_t, 3> SEEDS = {11, 22, 33};

app::CloudLook look_of(std::int32_t size) {
  app::CloudLook look;
  look.size = size;
  return look;
}

TEST(SkyStop, AStoppedExportEndsAtTheNextBandWithNothingWritten) {
  constexpr std::int32_t SIZE = 2048;
  // The reference: the same export left to finish.
  double full = 0;
  {
    TempDir dir;
    const double before = cpu_seconds();
    ASSERT_EQ(app::export_sky(dir / "skies", SEEDS, look_of(SIZE), {}, [] { return false; }), "");
    full = cpu_seconds() - before;
  }
  struct Case {
    const char* what;
    int asks_before_stop;  // how many times STOPPED answers false first
  };
  for (const Case c : {Case{"stopped before it starts", 0}, Case{"stopped a few bands in", 12}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::atomic<int> asked{0};
    const double before = cpu_seconds();
    const std::string error = app::export_sky(dir / "skies", SEEDS, look_of(SIZE), {},
                                              [&] { return asked.fetch_add(1) >= c.asks_before_stop; });
    const double spent = cpu_seconds() - before;
    EXPECT_EQ(error, app::EXPORT_STOPPED);
    EXPECT_TRUE(dir.entries().empty()) << "nothing written, not even the folder";
    EXPECT_GT(asked.load(), c.asks_before_stop) << "asked between the bands";
    EXPECT_LT(spent, 0.5 * full) << "stopped after " << spent << " s of processor time; the whole export takes "
                                 << full << " s";
  }
}

// The work of a sky stopped in the making (the panel's, dropped at the end of
// a run) throws SkyStopped for its pictures instead of finishing them.
TEST(SkyStop, AStoppedSkysPicturesAreNotMade) {
  app::SkyParams params;
  for (std::int32_t i = 0; i <= 2; ++i) params[static_cast<std::size_t>(i)] = app::sky_cloud(5, i, 2048, false);
  double before = cpu_seconds();
  ASSERT_EQ(app::sky_pixels(params)[2].size(), cloudgen::CLOUDBYTES(2048));
  const double full = cpu_seconds() - before;

  before = cpu_seconds();
  app::SkyMaker work(params, std::nullopt, true);
  work.stop();
  work.wait();
  const double spent = cpu_seconds() - before;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_THROW(work.take_pixels(i), app::SkyStopped) << "picture " << i;
  EXPECT_LT(spent, 0.5 * full) << "stopped after " << spent << " s of processor time; the whole sky takes " << full
                               << " s";
}

}  // namespace
