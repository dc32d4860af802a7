// SPDX-License-Identifier: MIT
// The export's progress: what the sky's work says of each picture while it
// runs (bands made, then PNG parts compressed, then done, each count only
// growing), and the line made of it, with the time left from the parts'
// rate. Builds on the sky's work and the export's progress text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sky/sky.hpp"
#include "app/sky/sky_pictures.hpp"

namespace {

using Picture = app::SkyProgress::Picture;

TEST(ExportProgress, EachPictureGoesFromBandsToPartsToDone) {
  app::SkyParams params;
  for (std::int32_t i = 0; i <= 2; ++i) params[i] = app::sky_cloud(5, i, 1024, false);
  app::SkyMaker work(params, app::SkyEncoding{}, false);
  std::vector<app::SkyProgress> seen;
  while (!work.ready()) seen.push_back(work.progress());
  work.wait();
  seen.push_back(work.progress());
  for (std::size_t k = 1; k < seen.size(); ++k)
    for (std::size_t i = 0; i < 3; ++i) {
      const Picture &a = seen[k - 1].pictures[i], &b = seen[k].pictures[i];
      EXPECT_LE(a.bands, b.bands);
      EXPECT_LE(a.parts_done, b.parts_done);
      EXPECT_LE(b.parts_done, b.parts);
      EXPECT_TRUE(!a.done || b.done);
      EXPECT_TRUE(b.parts == 0 || b.parts == a.parts || a.parts == 0) << "the part count changed";
    }
  for (const Picture& p : seen.back().pictures) {
    EXPECT_TRUE(p.done);
    EXPECT_GT(p.bands, 0);
    EXPECT_GT(p.parts, 0);
    EXPECT_EQ(p.parts_done, p.parts);
  }
  EXPECT_GE(seen.back().encoding_from, 0.0);
  std::string error;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(work.take_file(i, error).empty()) << error;
}

TEST(ExportProgress, TheLineSaysEachPicturesStageAndTheTimeLeft) {
  struct Case {
    const char* what;
    app::SkyProgress progress;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {"all making",
       {{Picture{12, 0, 0, false}, Picture{3, 0, 0, false}, Picture{0, 0, 0, false}}, -1},
       2.4,
       "exporting clouds: cloud-0 making (12 bands), cloud-1 making (3 bands), cloud-2 making (0 bands), 2 s so "
       "far"},
      // 10 of 24 parts (two unknown taken as 8 each) in 5 s since the first began: 14 more take 7 s.
      {"one encoding",
       {{Picture{40, 8, 6, false}, Picture{30, 0, 0, false}, Picture{35, 8, 4, false}}, 3.0},
       8.0,
       "exporting clouds: cloud-0 encoding 6 of 8 parts, cloud-1 making (30 bands), cloud-2 encoding 4 of 8 "
       "parts, 7 s left"},
      {"one done",
       {{Picture{40, 8, 8, true}, Picture{30, 8, 0, false}, Picture{35, 8, 8, true}}, 1.0},
       5.0,
       "exporting clouds: cloud-0 encoded, cloud-1 encoding 0 of 8 parts, cloud-2 encoded, 2 s left"},
      {"all done",
       {{Picture{40, 8, 8, true}, Picture{30, 8, 8, true}, Picture{35, 8, 8, true}}, 1.0},
       6.4,
       "exporting clouds: cloud-0 encoded, cloud-1 encoded, cloud-2 encoded, 6 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::export_progress_text(c.progress, c.seconds), c.line) << c.what;
}

TEST(ExportProgress, TheOtherFilesLineSaysEachFilesStageAndTheTimeLeft) {
  using app::FileStage;
  constexpr FileStage W = FileStage::waiting, M = FileStage::making, E = FileStage::encoding, D = FileStage::made;
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<FileStage> stages;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {"starting",
       {"normal"},
       {M, M, W},
       1.2,
       "exporting clouds: normal cloud-0 making, cloud-1 making, cloud-2 waiting, 1 s so far"},
      // 2 of 6 made in 4 s: 4 more take 8 s.
      {"two formats, two made",
       {"height16", "normal"},
       {D, E, M, D, M, W},
       4.0,
       "exporting clouds: height16 cloud-0 made, cloud-1 encoding, cloud-2 making; normal cloud-0 made, cloud-1 "
       "making, cloud-2 waiting, 8 s left"},
      {"all made",
       {"float"},
       {D, D, D},
       3.4,
       "exporting clouds: float cloud-0 made, cloud-1 made, cloud-2 made, 3 s"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::other_files_progress_text(c.names, c.stages, c.seconds), c.line) << c.what;
}

}  // namespace
