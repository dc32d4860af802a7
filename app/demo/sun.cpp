// SPDX-License-Identifier: MIT
// The sun over the demo (see sun.hpp).
#include "app/demo/sun.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/recipe.hpp"
#include "app/demo/scene.hpp"
#include "framework/render/gl_version.hpp"
#include "framework/render/lights.hpp"
#include "framework/window/framework_state.hpp"

namespace app {

SunSettings sun_settings;

namespace {

using Colour = std::array<float, 3>;

// The sky's two ends before the sun tints them: a deep zenith, a pale horizon.
constexpr Colour ZENITH{0.24f, 0.46f, 0.84f};
constexpr Colour HORIZON{0.80f, 0.87f, 0.95f};
// The bright patch round the sun: its strength and how tight it is (cosine powers).
constexpr float GLOW = 0.55f, GLOW_POWER = 48.0f, HAZE = 0.25f, HAZE_POWER = 6.0f;
// The sky is drawn as a grid of vertex-coloured quads over the window.
constexpr int SKY_COLUMNS = 24, SKY_ROWS = 16;
// Just inside the far plane, behind all the scene (whose farthest point lies
// well nearer), where only the cleared depth lets it through.
constexpr float SKY_DEPTH = 0.99999f;
// The slab's lowest layer keeps this share of the sun's light; the highest all of it.
constexpr float LOWEST_LAYER_LIGHT = 0.6f;
// The highest layer's light in the kinds that add the layers up.
constexpr float ADDED_LAYER_LIGHT = 0.3f;
// How much of the sun a cloud of full density keeps off the ground.
constexpr float SHADOW_STRENGTH = 0.6f;
// The slab the shadows come from: the height and edge GENCLOUDS3D is drawn with.
constexpr float SLAB_HEIGHT = 14.0f, SLAB_EDGE = 30.0f;
// Fog in eye distance: the near scene clear, the far plane (100) nearly gone.
constexpr float FOG_START = 40.0f, FOG_END = 115.0f;
constexpr float FIELD_OF_VIEW = 45.0f;

// What each cloud texture on screen holds, as the sky's hooks handed it
// over: the texture's name, the generator's parameters of its picture (a
// texture of its own shapes' time while evolving shapes remake the one in
// view alone), the light it carries (none: the generator's picture) and,
// once it has been lit, its unlit texels, from which a change of the sun
// lights it afresh instead of making it again.
struct ShownTexture {
  std::uint32_t name = 0;
  cloudgen::CLOUDPARAMS params;
  std::optional<clouds::SunLight> light;
  std::vector<std::uint8_t> unlit;
};
std::array<ShownTexture, 3> shown;
// The pictures on their way to GL (PENDING_SET of them), named once they are
// on screen: until then the textures on screen are still those of SHOWN.
std::array<ShownTexture, 3> pending;
SkyPictureSet pending_set = 0;

// Whether the record of texture INDEX tells what the texture on screen holds:
// one of another name, or of another seed or size than the sky's, was made
// elsewhere.
bool known(std::size_t index) {
  const ShownTexture& s = shown[index];
  const auto i = static_cast<std::int32_t>(index);
  return s.name != 0 && s.name == TEXCLOUD[i] && s.params.SEED == sky_settings.seeds[index] &&
         s.params.SIZE == sky_settings.look.size;
}

Colour mix(const Colour& a, const Colour& b, float t) {
  return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
}

Colour horizon_colour() {
  const Colour sun = clouds::sun_colour(sun_settings.light);
  return {HORIZON[0] * sun[0], HORIZON[1] * sun[1], HORIZON[2] * sun[2]};
}

// The sky's colour looking along the unit direction D (scene space).
Colour sky_colour(const std::array<float, 3>& d, const std::array<float, 3>& toward_sun, const Colour& sun) {
  const float up = std::clamp(d[1], 0.0f, 1.0f);
  Colour c = mix(horizon_colour(), ZENITH, std::sqrt(up));
  const float facing = std::max(0.0f, d[0] * toward_sun[0] + d[1] * toward_sun[1] + d[2] * toward_sun[2]);
  const float glow = GLOW * std::pow(facing, GLOW_POWER) + HAZE * std::pow(facing, HAZE_POWER);
  for (std::size_t k = 0; k < 3; ++k) c[k] = std::min(1.0f, c[k] + glow * sun[k]);
  return c;
}

std::string hex(const std::array<std::uint8_t, 3>& rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return text;
}

}  // namespace

std::optional<clouds::SunLight> export_light() {
  return sun_settings.on ? std::optional(sun_settings.light) : std::nullopt;
}

std::string sun_options(const SunSettings& SUN) {
  if (!SUN.on) return {};
  // After "=": an azimuth may be negative.
  std::string o = " --sun=" + float_text(SUN.light.azimuth) + "," + float_text(SUN.light.elevation);
  if (SUN.light.tint != clouds::SunLight{}.tint) o += " --sun-color " + hex(SUN.light.tint);
  return o;
}

void light_new_sky(std::array<SkyPicture, 3>& PIXELS, const SkyParams& PARAMS, SkyPictureSet PICTURES) {
  pending_set = PICTURES;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!has_sky_picture(PICTURES, i)) continue;
    ShownTexture& p = pending[i];
    p.name = 0;
    p.params = PARAMS[i];
    p.light.reset();
    if (!sun_settings.on) {
      p.unlit = {};
      continue;
    }
    p.unlit.assign(PIXELS[i].begin(), PIXELS[i].end());
    clouds::light_cloud_pixels(PIXELS[i], PARAMS[i].SIZE, sun_settings.light);
    p.light = sun_settings.light;
  }
}

// The start-up sky, every sky made on the GL thread and every one the sky's
// job hands over (the texture in view alone too) are lit on their way to GL
// when the sun is on.
const bool hooked = [] {
  sky_hooks().before_upload = light_new_sky;
  sky_hooks().after_upload = new_sky_on_screen;
  return true;
}();

void new_sky_on_screen(SkyPictureSet PICTURES) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (!has_sky_picture(PICTURES & pending_set, i)) continue;
    pending[i].name = TEXCLOUD[static_cast<std::int32_t>(i)];
    shown[i] = std::move(pending[i]);
    pending[i] = {};  // a large sky's unlit texels are not kept twice
  }
  pending_set = 0;
}

void show_sun_on_clouds() {
  const std::optional<clouds::SunLight> want = export_light();
  // The textures to light afresh or to give back their unlit texels, and
  // among them those to make first.
  SkyPictureSet change = 0, make = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (known(i)) {
      if (shown[i].light == want) continue;
    } else {
      // Textures with no record of ours are what the generator made: turning
      // the sun off leaves them be.
      if (!want) continue;
      const auto mode = static_cast<std::int32_t>(i);
      shown[i] = ShownTexture{
          TEXCLOUD[mode], cloud_params_of(sky_settings.seeds[i], mode, sky_settings.look), std::nullopt, {}};
    }
    change |= only_sky_picture(static_cast<std::int32_t>(i));
    if (shown[i].unlit.empty()) make |= only_sky_picture(static_cast<std::int32_t>(i));
  }
  if (!change) return;
  if (make) {
    SkyParams params;
    for (std::size_t i = 0; i < 3; ++i) params[i] = shown[i].params;
    SkyMaker work(params, std::nullopt, false, {}, make);
    work.wait();
    for (std::size_t i = 0; i < 3; ++i) {
      if (!has_sky_picture(make, i)) continue;
      const SkyPicture made = work.take_pixels(i);
      shown[i].unlit.assign(made.begin(), made.end());
    }
  }
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  std::vector<std::uint8_t> pixels;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!has_sky_picture(change, i)) continue;
    ShownTexture& s = shown[i];
    const std::int32_t side = s.params.SIZE;
    pixels = s.unlit;
    if (want) clouds::light_cloud_pixels(pixels, side, *want);
    glBindTexture(GL_TEXTURE_2D, s.name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    s.light = want;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void toggle_sun() { sun_settings.on = !sun_settings.on; }

void draw_sun_sky() {
  GLfloat view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  const std::array<float, 3> toward_sun = clouds::sun_direction(sun_settings.light);
  const Colour sun = clouds::sun_colour(sun_settings.light);
  const float tan_half = std::tan(FIELD_OF_VIEW / 2 * std::numbers::pi_v<float> / 180.0f);
  const float aspect = static_cast<float>(framework::WIDTH) / static_cast<float>(framework::HEIGHT);
  // The scene direction seen through the window point (X, Y), both -1..1:
  // the eye's ray turned back by the camera's rotation (it has no scale).
  const auto colour_at = [&](float x, float y) {
    const float eye[3] = {x * tan_half * aspect, y * tan_half, -1.0f};
    std::array<float, 3> d{};
    for (int k = 0; k < 3; ++k)
      d[k] = view[k * 4 + 0] * eye[0] + view[k * 4 + 1] * eye[1] + view[k * 4 + 2] * eye[2];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& v : d) v /= length;
    return sky_colour(d, toward_sun, sun);
  };

  // Behind everything, after the scene: the depth test leaves out at once the
  // pixels the scene covers, which spares filling them twice.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int row = 0; row < SKY_ROWS; ++row) {
    const float y0 = -1.0f + 2.0f * row / SKY_ROWS, y1 = -1.0f + 2.0f * (row + 1) / SKY_ROWS;
    glBegin(GL_QUAD_STRIP);
    for (int column = 0; column <= SKY_COLUMNS; ++column) {
      const float x = -1.0f + 2.0f * column / SKY_COLUMNS;
      for (const float y : {y0, y1}) {
        const Colour c = colour_at(x, y);
        // Alpha 0, as the clear leaves it: kinds 2 and 3 blend by the alpha below.
        glColor4f(c[0], c[1], c[2], 0.0f);
        glVertex3f(x, y, SKY_DEPTH);
      }
    }
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void place_sun_light() {
  const std::array<float, 3> d = clouds::sun_direction(sun_settings.light);
  framework::PUTGLPOINTLIGHT(GL_LIGHT0, 0, d[0], d[1], d[2], 0);
}

void sun_fog(bool ON) {
  if (!ON) {
    glDisable(GL_FOG);
    return;
  }
  const Colour h = horizon_colour();
  const GLfloat colour[4] = {h[0], h[1], h[2], 1.0f};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, FOG_START);
  glFogf(GL_FOG_END, FOG_END);
  glFogfv(GL_FOG_COLOR, colour);
  glEnable(GL_FOG);
}

void draw_cloud_shadows(float SIZE, float TIME, std::uint32_t TEXTURE) {
  // A point p of the scene sees the sun through the slab at p + d (h - p.y) / d.y,
  // where the layers' texture has s = x / edge + 1/2 and t = 1/2 - z / edge:
  // both linear in p, so texture-coordinate generation in scene space (the
  // camera is the model-view now) finds each point's cloud above it.
  const std::array<float, 3> d = clouds::sun_direction(sun_settings.light);
  const float along_x = d[0] / d[1], along_z = d[2] / d[1];
  const GLfloat s_plane[4] = {1 / SLAB_EDGE, -along_x / SLAB_EDGE, 0, 0.5f + SLAB_HEIGHT * along_x / SLAB_EDGE};
  const GLfloat t_plane[4] = {0, along_z / SLAB_EDGE, -1 / SLAB_EDGE, 0.5f - SLAB_HEIGHT * along_z / SLAB_EDGE};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGenfv(GL_S, GL_EYE_PLANE, s_plane);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGenfv(GL_T, GL_EYE_PLANE, t_plane);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glTranslatef(0, TIME, 0);
  glMatrixMode(GL_MODELVIEW);

  // The floor and boxes again, each texel of the ground times 1 - k * density.
  glBindTexture(GL_TEXTURE_2D, TEXTURE);
  glDisable(GL_LIGHTING);
  glColor4f(1.0f, 1.0f, 1.0f, SHADOW_STRENGTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glPushMatrix();
  glScalef(SIZE, SIZE, SIZE);
  draw_floor_and_boxes(false);
  glPopMatrix();

  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_BLEND);
  glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
  glEnable(GL_LIGHTING);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
}

clouds::LayerShade slab_shade(std::int32_t KIND) {
  const Colour sun = clouds::sun_colour(sun_settings.light);
  // Kinds 1 and 2 lay each layer over the ones below, so the slab shows about
  // the top layer's colour; the others add the layers up, which at full
  // strength would be white wherever a few of them overlap.
  const float strength = KIND == 1 || KIND == 2 ? 1.0f : ADDED_LAYER_LIGHT;
  clouds::LayerShade shade{};
  for (std::size_t k = 0; k < 3; ++k) {
    shade.bottom[k] = strength * LOWEST_LAYER_LIGHT * sun[k];
    shade.top[k] = strength * sun[k];
  }
  return shade;
}

void sun_blend_colour(bool ON) {
  // Kinds 3 and 4 blend with the constant colour, which is otherwise never
  // set (black): under the sun it is the sun's light, alpha still 0.
  if (!framework::CHECKOPENGLVERSION(framework::GLVERSION_1_2)) return;
  const Colour sun = clouds::sun_colour(sun_settings.light);
  if (ON) {
    glBlendColor(sun[0], sun[1], sun[2], 0.0f);
  } else {
    glBlendColor(0, 0, 0, 0);
  }
}

}  // namespace app
