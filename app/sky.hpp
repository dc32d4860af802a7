// The demo's three cloud textures: made at start-up either as always (each
// seeded from the clock by the generator itself) or all three from one seed
// that a user gives or that is shown to them, so that a sky can be made again;
// made anew from a fresh seed on the key R; and written as PNG files.
// Builds on the cloud generator's pixel function and the PNG writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cloudgen/cloudgen.hpp"

namespace app {

// How the demo's clouds are made. SEEDED false: the generator's own clock
// seeds, as always. SEEDED true: texture i from DERIVEDSEED(SEED, i).
struct SKYSETTINGS {
  bool SEEDED = false;
  std::uint32_t SEED = 0;
  bool SEAMLESS = false;
  std::int32_t SIZE = 256;  // texels along each side of a seeded sky's textures
  bool VERBOSE = false;  // say each seed on stderr
};
extern SKYSETTINGS SKY;

// The parameters of cloud texture INDEX (0..2, also its mode) of seed SEED.
cloudgen::CLOUDPARAMS SKYCLOUD(std::uint32_t SEED, std::int32_t INDEX, std::int32_t SIZE, bool SEAMLESS);

// A seed from the clock, different from the one before it in this run.
std::uint32_t CLOCKSEED();

// The three cloud textures into TEXCLOUD[0..2], as SKY says. Needs GL.
void MAKESKY();

// The key R: a new seed from the clock, three new textures in place of the
// old ones (which are deleted), the seed said on stderr with VERBOSE.
void NEWSKY();

// Writes the three clouds of SEED at SIZE as DIR/cloud-0.png .. cloud-2.png
// (RGBA, alpha the density), all three or none. Returns "" or what went
// wrong; STOPPED is asked after each cloud, and a true answer leaves no file
// and returns EXPORT_STOPPED.
inline constexpr const char* EXPORT_STOPPED = "the export was interrupted";
std::string EXPORTSKY(const std::string& DIR, std::uint32_t SEED, std::int32_t SIZE, bool SEAMLESS,
                      const std::function<bool()>& STOPPED);

}  // namespace app
