// SPDX-License-Identifier: MIT
// The sun over the demo (--sun, the key L, the panel's Sun switch): while it
// is on, the cloud textures on screen carry sunlight baked into their colour,
// the slab's layers are coloured from the sun, the sky is a gradient from the
// zenith to a lighter horizon with fog toward it, the scene's light shines
// from the sun and the clouds' shadows drift over the floor and the boxes.
// While it is off nothing here issues a GL call. Builds on the baked lighting
// (clouds/cloud_light), the cloud slab's layer colours, the sky's textures and
// their generator, and the scene's floor and boxes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/sky/sky.hpp"
#include "clouds/cloud_layers.hpp"
#include "clouds/cloud_light.hpp"

namespace app {

struct SunSettings {
  bool on = false;
  clouds::SunLight light;
};
extern SunSettings sun_settings;

// The light exports and saved textures are made with: the sun's while it is on.
std::optional<clouds::SunLight> export_light();

// The options that set the sun as it is (" --sun AZ,EL [--sun-color RRGGBB]"),
// "" while it is off.
std::string sun_options(const SunSettings& SUN);

// Lights the pictures PICTURES of PARAMS in place when the sun is on, keeping
// their unlit bytes so that a later change of the sun starts from them; once
// they are the textures TEXCLOUD names, new_sky_on_screen says so. The
// textures not among them keep what they hold and their records.
void light_new_sky(std::array<SkyPicture, 3>& PIXELS, const SkyParams& PARAMS, SkyPictureSet PICTURES);
void new_sky_on_screen(SkyPictureSet PICTURES);

// Puts the textures on screen (TEXCLOUD) in step with the sun: lit as it is
// now, or unlit again after it was turned off. Needs GL; costs nothing when
// they already are, as they are after a hand-over lit on its way (a new
// shapes' time of the texture in view among them).
void show_sun_on_clouds();

// The key L and the panel's switch.
void toggle_sun();

// Parts of a frame with the sun on, each leaving the state it found.
// The sky behind everything, drawn after the scene (where nothing is drawn
// yet) and before the clouds, with the camera set up.
void draw_sun_sky();
// The scene's light from the sun (a directional light 0), with the camera set up.
void place_sun_light();
// Fog toward the horizon's colour, on for the scene and the clouds, off after them.
void sun_fog(bool ON);
// The clouds' shadows on the floor and the boxes of a scene drawn at SIZE,
// the texture TEXTURE drifted by TIME as the slab's layers are.
void draw_cloud_shadows(float SIZE, float TIME, std::uint32_t TEXTURE);
// The slab's layer colours, and the blend colour for the kinds that use one.
clouds::LayerShade slab_shade(std::int32_t KIND);
void sun_blend_colour(bool ON);

}  // namespace app
