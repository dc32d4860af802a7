// SPDX-License-Identifier: MIT
// The control panel (see panel.hpp).
#include "app/panel/panel.hpp"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/sky_history.hpp"
#include "app/demo/sun.hpp"
#include "app/panel/view_save.hpp"
#include "app/sky/sky.hpp"
#include "framework/window/framework_state.hpp"
#include "platform/win32.hpp"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* KIND_NAMES[5] = {"0: white, soft", "1: dark, heavy", "2: dark, soft edges",
                                       "3: black silhouettes", "4: white, soft (alike 0)"};
// The textures are the generator's three modes, named by how they look.
constexpr const char* TEXTURE_NAMES[3] = {"0: dense banks", "1: broken puffs", "2: soft haze"};
constexpr std::int32_t SMALLEST_SIZE = 16;

// Whether a key-down message is an auto-repeat (bit 30: the key was down).
bool repeated(platform::LPARAM l) { return (static_cast<std::uint32_t>(l) >> 30) & 1u; }

struct Panel {
  PanelSettings settings;
  bool shown = false;
  bool started = false;  // ImGui's context exists
  bool gl_ready = false;  // its renderer has been set up in this GL context
  bool save_asked = false;
  SaveJob keep;
  bool save_as_uploaded = false;  // the saved clouds: the texture's bytes, not straight alpha
  SaveResult last_save;
  char seed_text[16] = {};
  std::uint64_t asks_seen = 0;  // sky_asks when the seed field last followed the sky asked for
  bool holding = false;  // an item of the panel was held in the frame before
  std::uint64_t gesture = 0;  // the gesture of the item held
  float speed_before_pause = 1.0f;
  Clock::time_point last_frame{};
  Clock::time_point rate_start{};
  std::int32_t rate_frames = 0;
  double rate = 0.0;
  std::int32_t largest_size = 0;
  std::string sky_failure;  // why the last sky asked for could not be made, until one is
};

// The job's tags of evolving skies, apart from those of skies asked for.
constexpr std::uint64_t EVOLVE_TAG = std::uint64_t{1} << 63;

Panel& panel() {
  static Panel p;
  return p;
}

// The sky's seed as a name: its one seed, or the three clock seeds it was made from.
std::string seed_label(const SkySettings& sky) {
  if (sky.seeded) return std::to_string(sky.seed);
  return std::to_string(sky.seeds[0]) + "_" + std::to_string(sky.seeds[1]) + "_" + std::to_string(sky.seeds[2]);
}

void map_keys(ImGuiIO& io) {
  using namespace platform;
  const std::pair<ImGuiKey, int> keys[] = {{ImGuiKey_Tab, VK_TAB},
                                           {ImGuiKey_LeftArrow, VK_LEFT},
                                           {ImGuiKey_RightArrow, VK_RIGHT},
                                           {ImGuiKey_UpArrow, VK_UP},
                                           {ImGuiKey_DownArrow, VK_DOWN},
                                           {ImGuiKey_PageUp, VK_PRIOR},
                                           {ImGuiKey_PageDown, VK_NEXT},
                                           {ImGuiKey_Home, VK_HOME},
                                           {ImGuiKey_End, VK_END},
                                           {ImGuiKey_Insert, VK_INSERT},
                                           {ImGuiKey_Delete, VK_DELETE},
                                           {ImGuiKey_Backspace, VK_BACK},
                                           {ImGuiKey_Space, VK_SPACE},
                                           {ImGuiKey_Enter, VK_RETURN},
                                           {ImGuiKey_Escape, VK_ESCAPE},
                                           {ImGuiKey_A, 'A'},
                                           {ImGuiKey_C, 'C'},
                                           {ImGuiKey_V, 'V'},
                                           {ImGuiKey_X, 'X'},
                                           {ImGuiKey_Y, 'Y'},
                                           {ImGuiKey_Z, 'Z'}};
  for (const auto& [key, vk] : keys) io.KeyMap[key] = vk;
}

void start_imgui() {
  Panel& p = panel();
  if (p.started) return;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Nothing of the panel is kept between runs: no file is left in the folder.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  map_keys(io);
  p.started = true;
}

// Everything held is let go: what was pressed while the panel was hidden, or
// before the focus went, must not seem held when it comes back.
void release_all() {
  if (!panel().started) return;
  ImGuiIO& io = ImGui::GetIO();
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
  io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
  panel().holding = false;
}

void update_modifiers(ImGuiIO& io) {
  io.KeyCtrl = io.KeysDown[platform::VK_CONTROL];
  io.KeyShift = io.KeysDown[platform::VK_SHIFT];
  io.KeyAlt = io.KeysDown[platform::VK_MENU];
}

// The panel's side of the window's messages; true: the scene does not see it.
bool take_message(platform::HWND, platform::UINT message, platform::WPARAM w, platform::LPARAM l) {
  using namespace platform;
  Panel& p = panel();
  const bool key_down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  if (key_down && w == VK_F1) {
    if (!repeated(l)) {
      p.shown = !p.shown;
      start_imgui();
      release_all();
    }
    return true;
  }
  if (!p.shown) {
    if (message == WM_KEYDOWN && w == 'P') {
      if (!repeated(l)) p.save_asked = true;
      return true;
    }
    return false;
  }
  ImGuiIO& io = ImGui::GetIO();
  const auto at = [&] {
    io.MousePos = ImVec2(static_cast<float>(GET_X_LPARAM(l)), static_cast<float>(GET_Y_LPARAM(l)));
  };
  switch (message) {
    case WM_MOUSEMOVE: at(); return io.WantCaptureMouse;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      at();
      const int button = message == WM_LBUTTONDOWN ? 0 : message == WM_RBUTTONDOWN ? 1 : 2;
      io.MouseDown[button] = true;
      return io.WantCaptureMouse;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      at();
      const int button = message == WM_LBUTTONUP ? 0 : message == WM_RBUTTONUP ? 1 : 2;
      io.MouseDown[button] = false;
      return false;  // a release always reaches the scene too, so nothing stays held there
    }
    case WM_MOUSEWHEEL:
      io.MouseWheel +=
          static_cast<float>(static_cast<std::int16_t>((static_cast<std::uint32_t>(w) >> 16) & 0xFFFFu)) / 120.0f;
      return io.WantCaptureMouse;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (w < 512) io.KeysDown[w] = true;
      update_modifiers(io);
      if (w == VK_ESCAPE) return false;  // Escape still ends the program
      if (w == 'P' && !io.WantTextInput) {
        if (!repeated(l)) p.save_asked = true;
        return true;
      }
      return io.WantCaptureKeyboard;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (w < 512) io.KeysDown[w] = false;
      update_modifiers(io);
      return false;
    case WM_CHAR:
      if (w >= 32 && w != 127) io.AddInputCharacter(static_cast<unsigned int>(w));
      return true;
    case WM_KILLFOCUS: release_all(); return false;
    default: return false;
  }
}

// The seed field follows the sky asked for last, whoever asked (R too).
void follow_seed() {
  Panel& p = panel();
  if (p.asks_seen == sky_asks()) return;
  p.asks_seen = sky_asks();
  const SkySettings want = wanted_sky();
  if (want.seeded) std::snprintf(p.seed_text, sizeof p.seed_text, "%u", want.seed);
}

std::int32_t largest_texture() {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  return std::clamp<std::int32_t>(most, SMALLEST_SIZE, cloudgen::MAX_CLOUD_SIZE);
}

// The width of a combo whose every choice shows whole: the widest name, the
// frame's padding and the arrow button, and never narrower than WIDTH.
float combo_width(const char* const* names, int count, float width) {
  float widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(names[i]).x);
  return std::max(width, widest + 2 * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight());
}

void draw_controls() {
  Panel& p = panel();
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
  ImGui::Begin("Clouds", nullptr,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);

  // The sky: seed typed (Enter makes it), a new one, or the one before.
  follow_seed();
  SkySettings want = wanted_sky();
  ImGui::SetNextItemWidth(100);
  if (ImGui::InputText("##seed", p.seed_text, sizeof p.seed_text,
                       ImGuiInputTextFlags_CharsDecimal | ImGuiInputTextFlags_EnterReturnsTrue)) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(p.seed_text, &end, 10);
    if (end != p.seed_text && *end == '\0' && value <= 0xFFFFFFFFull) {
      ask_sky(seeded_sky(want, static_cast<std::uint32_t>(value)));
    }
  }
  ImGui::SameLine();
  if (ImGui::Button("New seed")) ask_new_seed();
  ImGui::SameLine();
  ImGui::BeginDisabled(!can_go_back());
  if (ImGui::Button("Back")) go_back();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Save (P)")) p.save_asked = true;

  ImGui::Text("seed %s%s", seed_label(sky_settings).c_str(), sky_busy() ? "  (making a new sky...)" : "");
  if (!last_sky_failure().empty()) ImGui::TextWrapped("no new sky: %s", last_sky_failure().c_str());
  ImGui::Text("%.1f frames a second", p.rate);

  // The look: each change makes the sky anew (the newest asked for wins).
  CloudLook& look = want.look;
  bool changed = false;
  changed |= ImGui::Checkbox("seamless", &look.seamless);
  ImGui::SetNextItemWidth(160);
  changed |= ImGui::SliderFloat("roughness", &look.roughness, 0.0f, 64.0f, "%.1f");
  changed |= ImGui::Checkbox("cover curve", &look.curve);
  ImGui::BeginDisabled(!look.curve);
  ImGui::SetNextItemWidth(160);
  changed |= ImGui::SliderFloat("coverage", &look.coverage, 0.0f, 1.0f, "%.2f");
  ImGui::SetNextItemWidth(160);
  changed |= ImGui::SliderFloat("sharpness", &look.sharpness, 0.0f, 1.0f, "%.3f");
  ImGui::EndDisabled();
  float colour[3] = {look.r / 255.0f, look.g / 255.0f, look.b / 255.0f};
  ImGui::SetNextItemWidth(160);
  if (ImGui::ColorEdit3("colour", colour, ImGuiColorEditFlags_Uint8)) {
    look.r = static_cast<std::int32_t>(std::lround(std::clamp(colour[0], 0.0f, 1.0f) * 255.0f));
    look.g = static_cast<std::int32_t>(std::lround(std::clamp(colour[1], 0.0f, 1.0f) * 255.0f));
    look.b = static_cast<std::int32_t>(std::lround(std::clamp(colour[2], 0.0f, 1.0f) * 255.0f));
    changed = true;
  }
  look.roughness = std::clamp(look.roughness, 0.0f, 64.0f);
  look.coverage = std::clamp(look.coverage, 0.0f, 1.0f);
  look.sharpness = std::clamp(look.sharpness, 0.0f, 1.0f);
  // A drag (or a field typed into) is one gesture from press to release: its
  // skies are made live, and Back undoes them in one step. A checkbox changes
  // on its release, when nothing is held any more: a step of its own.
  const bool holding = ImGui::IsAnyItemActive();
  if (holding && !p.holding) p.gesture = new_gesture();
  p.holding = holding;
  if (changed) ask_sky(want, holding ? p.gesture : 0);

  // Texture sizes are powers of two up to the driver's largest.
  const std::string size_text = std::to_string(look.size);
  ImGui::SetNextItemWidth(160);
  if (ImGui::BeginCombo("texture size", size_text.c_str())) {
    for (std::int32_t side = SMALLEST_SIZE; side <= p.largest_size; side *= 2) {
      if (ImGui::Selectable(std::to_string(side).c_str(), side == look.size) && side != look.size) {
        look.size = side;
        // A smaller texture takes clouds no smaller than a quarter of it, and
        // larger clouds than the classic ones only from 1024 on.
        while (!cloudgen::CLOUDSCALEFITS(side, look.cloud_scale))
          look.cloud_scale = look.cloud_scale < 1.0f ? 1.0f : look.cloud_scale / 2;
        ask_sky(want);
      }
    }
    ImGui::EndCombo();
  }

  ImGui::Separator();
  ImGui::SetNextItemWidth(combo_width(KIND_NAMES, 5, 160));
  ImGui::Combo("blending kind", &SELTYPE, KIND_NAMES, 5);
  ImGui::SetNextItemWidth(combo_width(TEXTURE_NAMES, 3, 160));
  ImGui::Combo("texture", &SELMODE, TEXTURE_NAMES, 3);
  ImGui::SetNextItemWidth(160);
  // The keys step the thickness by quarters; the slider goes by the same steps.
  float volume = SELVOLUME;
  if (ImGui::SliderFloat("slab thickness", &volume, 0.5f, 4.0f, "%.2f"))
    SELVOLUME = std::clamp(std::round(volume * 4.0f) / 4.0f, 0.5f, 4.0f);
  ImGui::SetNextItemWidth(160);
  float drift = drift_speed;
  if (ImGui::SliderFloat("drift speed", &drift, 0.0f, 4.0f, "%.2f x")) drift_speed = std::clamp(drift, 0.0f, 4.0f);
  ImGui::SameLine();
  if (ImGui::Button(drift_speed == 0.0f ? "Go" : "Pause")) {
    if (drift_speed == 0.0f) {
      drift_speed = p.speed_before_pause > 0.0f ? p.speed_before_pause : 1.0f;
    } else {
      p.speed_before_pause = drift_speed;
      drift_speed = 0.0f;
    }
  }
  ImGui::Text("cloud clock %.4f", static_cast<double>(TIME));

  // The clouds' shape, below the rest so that nothing above it moves.
  ImGui::SetNextItemWidth(160);
  // The scales the texture size takes: 0.5 from 1024 on, 1, 2, 4, ...
  const auto scale_text = [](float f) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    return std::string(text);
  };
  if (ImGui::BeginCombo("cloud scale", scale_text(look.cloud_scale).c_str())) {
    for (float f = cloudgen::MIN_CLOUD_SCALE_FACTOR; f <= cloudgen::MAX_CLOUD_SCALE_FACTOR; f *= 2) {
      if (!cloudgen::CLOUDSCALEFITS(look.size, f)) continue;
      if (ImGui::Selectable(scale_text(f).c_str(), f == look.cloud_scale) && f != look.cloud_scale) {
        look.cloud_scale = f;
        ask_sky(want);
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SetNextItemWidth(160);
  float evolve = evolve_rate;
  if (ImGui::SliderFloat("evolve", &evolve, 0.0f, 16.0f, "%.2f")) evolve_rate = std::clamp(evolve, 0.0f, 16.0f);
  ImGui::SetNextItemWidth(160);
  if (ImGui::SliderFloat("detail", &look.detail, cloudgen::MIN_CLOUD_DETAIL, cloudgen::MAX_CLOUD_DETAIL, "%.2f")) {
    look.detail = std::clamp(look.detail, cloudgen::MIN_CLOUD_DETAIL, cloudgen::MAX_CLOUD_DETAIL);
    ask_sky(want, ImGui::IsAnyItemActive() ? p.gesture : 0);
  }

  // The sun: live like the look, but only the textures' colours are made
  // again (from the sky's unlit pictures), at the next frame.
  ImGui::Separator();
  ImGui::Checkbox("Sun (L)", &sun_settings.on);
  ImGui::BeginDisabled(!sun_settings.on);
  ImGui::SetNextItemWidth(160);
  float azimuth = sun_settings.light.azimuth;
  if (ImGui::SliderFloat("sun azimuth", &azimuth, 0.0f, 360.0f, "%.0f deg"))
    sun_settings.light.azimuth = std::clamp(azimuth, 0.0f, 360.0f);
  ImGui::SetNextItemWidth(160);
  float elevation = sun_settings.light.elevation;
  if (ImGui::SliderFloat("sun elevation", &elevation, clouds::MIN_SUN_ELEVATION, clouds::MAX_SUN_ELEVATION,
                         "%.0f deg"))
    sun_settings.light.elevation = std::clamp(elevation, clouds::MIN_SUN_ELEVATION, clouds::MAX_SUN_ELEVATION);
  ImGui::EndDisabled();

  // What Save and P write of the clouds: straight alpha, or the texture's bytes.
  ImGui::Checkbox("save clouds as uploaded", &p.save_as_uploaded);
  if (p.keep.busy()) ImGui::Text("saving...");
  // The name alone: a long folder would widen the panel over the scene.
  if (!p.last_save.path.empty())
    ImGui::Text("saved %s", std::filesystem::path(p.last_save.path).filename().c_str());
  if (!p.last_save.why.empty()) ImGui::TextWrapped("not saved: %s", p.last_save.why.c_str());
  ImGui::End();
}

// What a save wrote, on the panel and on stderr in the same words.
void say_kept(const SaveResult& kept) {
  Panel& p = panel();
  p.last_save = kept;
  if (!kept.path.empty())
    std::fprintf(stderr, "clouds: saved %s\n", kept.path.c_str());
  else
    std::fprintf(stderr, "clouds: not saved: %s\n", kept.why.c_str());
  std::fflush(stderr);
}

void count_frame() {
  Panel& p = panel();
  const Clock::time_point now = Clock::now();
  if (p.rate_frames == 0) p.rate_start = now;
  ++p.rate_frames;
  const double seconds = std::chrono::duration<double>(now - p.rate_start).count();
  if (seconds >= 1.0) {
    p.rate = (p.rate_frames - 1) / seconds;
    p.rate_frames = 1;
    p.rate_start = now;
  }
}

void draw_panel() {
  Panel& p = panel();
  if (!p.gl_ready) {
    ImGui_ImplOpenGL2_Init();
    p.largest_size = largest_texture();
    p.gl_ready = true;
    p.last_frame = Clock::now();
  }
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(framework::WIDTH), static_cast<float>(framework::HEIGHT));
  const Clock::time_point now = Clock::now();
  io.DeltaTime = std::max(1e-4f, std::chrono::duration<float>(now - p.last_frame).count());
  p.last_frame = now;
  ImGui_ImplOpenGL2_NewFrame();
  ImGui::NewFrame();
  draw_controls();
  ImGui::Render();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace

void panel_start(const PanelSettings& SETTINGS) {
  Panel& p = panel();
  p.settings = SETTINGS;
  p.shown = SETTINGS.shown;
  if (sky_settings.seeded) std::snprintf(p.seed_text, sizeof p.seed_text, "%u", sky_settings.seed);
  p.asks_seen = sky_asks();
  start_skies();
  // A run that never shows the panel never sets up its context.
  if (p.shown) start_imgui();
  framework::input_overlay = take_message;
}

void panel_frame() {
  Panel& p = panel();
  step_sky();
  if (std::optional<SaveResult> written = p.keep.take()) say_kept(*written);
  if (p.save_asked) {
    p.save_asked = false;
    if (p.keep.busy()) {
      say_kept({{}, "the save before is still being written"});
    } else {
      p.last_save = {};
      p.keep.start(p.settings.save_dir, seed_label(sky_settings), p.save_as_uploaded);
    }
  }
  count_frame();
  if (p.shown) draw_panel();
}

void panel_stop() {
  Panel& p = panel();
  framework::input_overlay = nullptr;
  if (std::optional<SaveResult> written = p.keep.wait()) say_kept(*written);
  drop_skies();
  if (p.gl_ready) ImGui_ImplOpenGL2_Shutdown();
  p.gl_ready = false;
  if (p.started) ImGui::DestroyContext();
  p.started = false;
}

bool panel_shown() { return panel().shown; }

const SaveResult& last_save() { return panel().last_save; }

bool panel_saving() { return panel().keep.busy(); }

std::string panel_seed_text() {
  follow_seed();
  return panel().seed_text;
}

}  // namespace app
