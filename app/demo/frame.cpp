// SPDX-License-Identifier: MIT
// One frame of the demo (OPENGL_DRAW) with its projection reset, mouse hook and
// controls, and the cloud clock. Builds on the framework's GL set-up, lights
// and input state (SETGLKEY, SETGLMOUSEMOVE), the scene (SCENA), the cloud
// slab (GENCLOUDS3D) and a new sky asked for on R (sky_history.hpp).
#include "app/demo/frame.hpp"

#include <GL/gl.h>

#include <cstdint>

#include "app/demo/app_state.hpp"
#include "app/demo/scene.hpp"
#include "app/demo/sky_history.hpp"
#include "app/demo/sun.hpp"
#include "clouds/cloud_layers.hpp"
#include "framework/render/gl_setup.hpp"
#include "framework/render/lights.hpp"
#include "framework/runtime_check.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/window_procedure.hpp"

namespace app {

namespace {

// Sky colour of every frame after the first: (119, 187, 240) / 255.
constexpr double SKY_R = 0.4666666666666667;
constexpr double SKY_G = 0.7333333333333333;
constexpr double SKY_B = 0.9411764705882353;
constexpr double FAR_PLANE = 100.0;

// How far the cloud texture moves along t per frame, in texture periods.
constexpr long double TIME_STEP = 0.0025L;

// A held key acts on its 3rd frame and then every 10th (13th, 23rd, ...).
constexpr std::int32_t FIRE_AT = 3;
constexpr std::int32_t REPEAT_AFTER = 10;

// The cloud slab: base plane centre, edge, layer density.
constexpr float CLOUD_X = 0.0f, CLOUD_Y = 14.0f, CLOUD_Z = 0.0f;
constexpr float CLOUD_SIZE = 30.0f;
constexpr float CLOUD_QUALITY = 6.0f;
constexpr float SCENE_SIZE = 1.5f;

// One key's block: counts a held frame (or resets the count when the key is
// up) and tells whether the key's action fires in this frame.
bool hold_fires(char KEY, std::int32_t COUNTER) {
  if (!framework::SETGLKEY(KEY)) {
    TIMER[COUNTER] = 0;
    return false;
  }
  TIMER[COUNTER] = framework::checked_add(TIMER[COUNTER], 1);
  const bool fires = TIMER[COUNTER] == FIRE_AT;
  if (TIMER[COUNTER] >= REPEAT_AFTER) TIMER[COUNTER] = 0;
  return fires;
}

// R asks for a whole new sky, made on the workers while the frames go on:
// it acts once per press, on the first frame the key is held, so that a
// quick tap counts too (the frame loop takes one message a frame, so every
// press is held for a frame at least), and not again until it is let go.
bool press_fires_once(char KEY, std::int32_t& COUNTER) {
  if (!framework::SETGLKEY(KEY)) {
    COUNTER = 0;
    return false;
  }
  if (COUNTER != 0) return false;
  COUNTER = 1;
  return true;
}

}  // namespace

void OPENGL_DRAW2D() {
  framework::OPENGL_I2D(0, 0, 0, 0);
  framework::OPENGL_INIT(FAR_PLANE, 0.0, SKY_R, SKY_G, SKY_B);
}

void OPENGL_MOUSE2D() {}

void OPENGL_KEYBOARD() {
  if (hold_fires('A', 1)) SELTYPE = framework::checked_add(SELTYPE, 1);
  if (SELTYPE > 4) SELTYPE = 0;

  if (hold_fires('S', 2)) SELMODE = framework::checked_add(SELMODE, 1);
  if (SELMODE > 2) SELMODE = 0;

  if (hold_fires('Z', 3)) SELVOLUME = static_cast<float>(SELVOLUME - 0.25L);
  if (SELVOLUME < 0.5f) SELVOLUME = 0.5f;

  if (hold_fires('X', 4)) SELVOLUME = static_cast<float>(SELVOLUME + 0.25L);
  if (SELVOLUME > 4.0f) SELVOLUME = 4.0f;

  if (press_fires_once('R', new_sky_timer)) ask_new_seed("key R");

  static std::int32_t sun_timer = 0;
  if (press_fires_once('L', sun_timer)) toggle_sun();
}

float next_time(float TIME_, float SPEED) {
  // At the usual speed the step is the one the clock has always taken.
  const long double step = SPEED == 1.0f ? TIME_STEP : TIME_STEP * SPEED;
  float next = static_cast<float>(TIME_ - step);
  // The cloud textures repeat with period 1 along t, so a whole period less
  // shows the same sky. Keeping the clock within one period keeps its steps
  // exact enough that the drift never slows or freezes, however long the run.
  // (The addition is exact: both values are multiples of 2^-23 below 2.)
  if (next <= -1.0f) next += 1.0f;
  return next;
}

float loop_time(std::int64_t K) {
  return static_cast<float>(-TIME_STEP * static_cast<long double>(K % LOOP_LENGTH));
}

namespace {

// The sky view's eye: below the middle of the cloud slab, far enough down
// that the slab still fills the picture at 4:3 and up to 16:9.
constexpr float SKY_EYE_BELOW = 10.0f;

}  // namespace

void OPENGL_DRAW() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  OPENGL_DRAW2D();
  OPENGL_MOUSE2D();
  OPENGL_KEYBOARD();
  // The textures follow the sun: the key, the panel or a new sky may have changed it.
  show_sun_on_clouds();

  place_camera();
  if (!sky_view) draw_scene();

  if (hold_clock) {
    hold_clock = false;
  } else {
    TIME = loop_frame < 0 ? next_time(TIME, drift_speed) : loop_time(loop_frame);
  }
  drawn_first = !drawn_any;
  drawn_any = true;
  draw_slab(TIME);
}

void place_camera() {
  if (sky_view) {
    // Looking straight up from below the slab: the mouse view, then the
    // scene's up axis turned to the line of sight, then the eye put down.
    framework::SETGLMOUSEMOVE(framework::GL_M0, 2);
    glRotatef(-90, 1, 0, 0);
    glTranslatef(0, SKY_EYE_BELOW, 0);
    if (sun_settings.on) sun_fog(true);
  } else {
    // Camera: the scene's origin 30 ahead and 7 below the eye, then the mouse
    // view, then a turn of 45 degrees about the vertical axis.
    glTranslatef(0, -7, -30);
    framework::SETGLMOUSEMOVE(framework::GL_M0, 2);
    glRotatef(45, 0, -1, 0);
  }
}

void draw_scene() {
  if (sun_settings.on) {
    place_sun_light();
    sun_fog(true);
  } else {
    // Placed after the camera, so the light stays at the scene point (0, 100, 0).
    framework::PUTGLPOINTLIGHT(GL_LIGHT0, 0, 0, 10, 0, 0.1f);
  }
  SCENA(SCENE_SIZE);
}

void draw_slab(float CLOCK) {
  if (!sun_settings.on) {
    clouds::GENCLOUDS3D(CLOUD_X, CLOUD_Y, CLOUD_Z, SELVOLUME, CLOUD_SIZE, CLOUD_QUALITY, CLOCK, SELTYPE,
                        TEXCLOUD[SELMODE]);
    return;
  }
  if (!sky_view) draw_cloud_shadows(SCENE_SIZE, CLOCK, TEXCLOUD[SELMODE]);
  draw_sun_sky();
  const clouds::LayerShade shade = slab_shade(SELTYPE);
  sun_blend_colour(true);
  clouds::GENCLOUDS3D(CLOUD_X, CLOUD_Y, CLOUD_Z, SELVOLUME, CLOUD_SIZE, CLOUD_QUALITY, CLOCK, SELTYPE,
                      TEXCLOUD[SELMODE], &shade);
  sun_blend_colour(false);
  sun_fog(false);
}

}  // namespace app
