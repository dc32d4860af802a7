// Keeping what is on screen: the frame just drawn and the three cloud textures
// in use, written as PNG files named after the sky's seed into a folder, never
// over a file that is already there. Builds on the PNG writer and on GL's
// read-back of the frame and of the textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The four names of one save in DIR for seed text SEED: clouds-SEED-frame.png
// and clouds-SEED-cloud-0.png .. -2.png, with "-N" after the seed (N = 2, 3,
// ...) when any of the four is taken already, so that a save never replaces
// an earlier one and its four files always share one number.
std::vector<std::string> SAVENAMES(const std::string& DIR, const std::string& SEED);

// Reads the frame drawn so far (the scene, before any overlay) and the three
// cloud textures back from GL and writes them under SAVENAMES, the clouds in
// straight alpha (see CLOUDFORM) or, with ASUPLOADED, as read back. Returns the
// frame's path, or "" with WHY set when something could not be written. Needs
// the GL context; leaves the pack alignment and the texture binding as they were.
std::string SAVEVIEW(const std::string& DIR, const std::string& SEED, bool ASUPLOADED, std::string& WHY);

}  // namespace app
