// The control panel (see panel.hpp).
#include "app/panel/panel.hpp"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/panel/view_save.hpp"
#include "app/sky/sky.hpp"
#include "app/sky/sky_handover.hpp"
#include "framework/window/framework_state.hpp"
#include "platform/win32.hpp"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* KIND_NAMES[5] = {
    "0: white, soft", "1: dark, heavy", "2: dark, soft edges", "3: black silhouettes", "4: white, soft (alike 0)"};
constexpr const char* TEXTURE_NAMES[3] = {"0: plain steps", "1: smooth", "2: smoothest"};
constexpr std::int32_t SMALLEST_SIZE = 16;
constexpr std::size_t HISTORY = 64;  // skies that Back can return to

// Whether a key-down message is an auto-repeat (bit 30: the key was down).
bool repeated(platform::LPARAM l) { return (static_cast<std::uint32_t>(l) >> 30) & 1u; }

struct Panel {
  PANELSETTINGS settings;
  bool shown = false;
  bool started = false;   // ImGui's context exists
  bool gl_ready = false;  // its renderer has been set up in this GL context
  bool save_asked = false;
  bool save_as_uploaded = false;  // the saved clouds: the texture's bytes, not straight alpha
  SAVERESULT last_save;
  SKYHANDOVER job{TEXCLOUD};
  // SKY is the sky on screen; these are asked for and not there yet, oldest
  // first, each with the tag the job knows it by.
  struct Request {
    std::uint64_t tag;
    SKYSETTINGS sky;
    bool back;  // asked for by Back: the sky it replaces is not remembered
  };
  std::deque<Request> asked;
  std::uint64_t next_tag = 1;
  std::deque<SKYSETTINGS> back;   // skies before the one on screen, newest last
  char seed_text[16] = {};
  float speed_before_pause = 1.0f;
  Clock::time_point last_frame{};
  Clock::time_point rate_start{};
  std::int32_t rate_frames = 0;
  double rate = 0.0;
  std::int32_t largest_size = 0;
};

Panel& panel() {
  static Panel p;
  return p;
}

// The sky's seed as a name: its one seed, or the three clock seeds it was made from.
std::string seed_label(const SKYSETTINGS& sky) {
  if (sky.SEEDED) return std::to_string(sky.SEED);
  return std::to_string(sky.SEEDS[0]) + "_" + std::to_string(sky.SEEDS[1]) + "_" + std::to_string(sky.SEEDS[2]);
}

void map_keys(ImGuiIO& io) {
  using namespace platform;
  const std::pair<ImGuiKey, int> keys[] = {
      {ImGuiKey_Tab, VK_TAB},       {ImGuiKey_LeftArrow, VK_LEFT}, {ImGuiKey_RightArrow, VK_RIGHT},
      {ImGuiKey_UpArrow, VK_UP},    {ImGuiKey_DownArrow, VK_DOWN}, {ImGuiKey_PageUp, VK_PRIOR},
      {ImGuiKey_PageDown, VK_NEXT}, {ImGuiKey_Home, VK_HOME},      {ImGuiKey_End, VK_END},
      {ImGuiKey_Insert, VK_INSERT}, {ImGuiKey_Delete, VK_DELETE},  {ImGuiKey_Backspace, VK_BACK},
      {ImGuiKey_Space, VK_SPACE},   {ImGuiKey_Enter, VK_RETURN},   {ImGuiKey_Escape, VK_ESCAPE},
      {ImGuiKey_A, 'A'},            {ImGuiKey_C, 'C'},             {ImGuiKey_V, 'V'},
      {ImGuiKey_X, 'X'},            {ImGuiKey_Y, 'Y'},             {ImGuiKey_Z, 'Z'}};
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
  const auto at = [&] { io.MousePos = ImVec2(static_cast<float>(GET_X_LPARAM(l)), static_cast<float>(GET_Y_LPARAM(l))); };
  switch (message) {
    case WM_MOUSEMOVE:
      at();
      return io.WantCaptureMouse;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: {
      at();
      const int button = message == WM_LBUTTONDOWN ? 0 : message == WM_RBUTTONDOWN ? 1 : 2;
      io.MouseDown[button] = true;
      return io.WantCaptureMouse;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: {
      at();
      const int button = message == WM_LBUTTONUP ? 0 : message == WM_RBUTTONUP ? 1 : 2;
      io.MouseDown[button] = false;
      return false;  // a release always reaches the scene too, so nothing stays held there
    }
    case WM_MOUSEWHEEL:
      io.MouseWheel += static_cast<float>(static_cast<std::int16_t>((static_cast<std::uint32_t>(w) >> 16) & 0xFFFFu)) / 120.0f;
      return io.WantCaptureMouse;
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
      if (w < 512) io.KeysDown[w] = true;
      update_modifiers(io);
      if (w == VK_ESCAPE) return false;  // Escape still ends the program
      if (w == 'P' && !io.WantTextInput) {
        if (!repeated(l)) p.save_asked = true;
        return true;
      }
      return io.WantCaptureKeyboard;
    case WM_KEYUP: case WM_SYSKEYUP:
      if (w < 512) io.KeysDown[w] = false;
      update_modifiers(io);
      return false;
    case WM_CHAR:
      if (w >= 32 && w != 127) io.AddInputCharacter(static_cast<unsigned int>(w));
      return true;
    case WM_KILLFOCUS:
      release_all();
      return false;
    default:
      return false;
  }
}

// The sky the controls change: the one asked for last, or the one on screen.
SKYSETTINGS wanted() {
  const Panel& p = panel();
  return p.asked.empty() ? SKY : p.asked.back().sky;
}

// Asks for the sky WANT: of one seed, or of the three clock seeds a sky
// without one was made from.
void ask_sky(const SKYSETTINGS& want, bool from_back = false) {
  Panel& p = panel();
  SKYPARAMS params;
  for (std::int32_t i = 0; i <= 2; ++i)
    params[static_cast<std::size_t>(i)] = want.SEEDED ? SKYCLOUD(want.SEED, i, want.LOOK)
                                                      : CLOUDPARAMSOF(want.SEEDS[static_cast<std::size_t>(i)], i, want.LOOK);
  const std::uint64_t tag = p.next_tag++;
  p.job.START(params, tag);
  p.asked.push_back(Panel::Request{tag, want, from_back});
  if (want.SEEDED) std::snprintf(p.seed_text, sizeof p.seed_text, "%u", want.SEED);
}

// A sky of one seed SEED, as WANT otherwise.
SKYSETTINGS seeded(SKYSETTINGS want, std::uint32_t seed) {
  want.SEEDED = true;
  want.SEED = seed;
  for (std::int32_t i = 0; i <= 2; ++i)
    want.SEEDS[static_cast<std::size_t>(i)] = cloudgen::DERIVEDSEED(seed, i);
  return want;
}

// The job put the sky of tag DONE on screen: it becomes SKY, and the one it
// replaces is remembered for Back (unless Back asked for it).
void sky_shown(std::uint64_t done) {
  Panel& p = panel();
  while (!p.asked.empty() && p.asked.front().tag != done) p.asked.pop_front();  // made no more
  if (p.asked.empty()) return;
  const Panel::Request request = p.asked.front();
  p.asked.pop_front();
  if (!request.back) {
    p.back.push_back(SKY);
    if (p.back.size() > HISTORY) p.back.pop_front();
  }
  const bool verbose = SKY.VERBOSE;
  SKY = request.sky;
  SKY.VERBOSE = verbose;
}

void go_back() {
  Panel& p = panel();
  if (p.back.empty()) return;
  const SKYSETTINGS previous = p.back.back();
  p.back.pop_back();
  ask_sky(previous, true);
}

std::int32_t largest_texture() {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  return std::clamp<std::int32_t>(most, SMALLEST_SIZE, cloudgen::MAX_CLOUD_SIZE);
}

void draw_controls() {
  Panel& p = panel();
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
  ImGui::Begin("Clouds", nullptr,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);

  // The sky: seed typed (Enter makes it), a new one, or the one before.
  SKYSETTINGS want = wanted();
  ImGui::SetNextItemWidth(100);
  if (ImGui::InputText("##seed", p.seed_text, sizeof p.seed_text,
                       ImGuiInputTextFlags_CharsDecimal | ImGuiInputTextFlags_EnterReturnsTrue)) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(p.seed_text, &end, 10);
    if (end != p.seed_text && *end == '\0' && value <= 0xFFFFFFFFull) {
      ask_sky(seeded(want, static_cast<std::uint32_t>(value)));
    }
  }
  ImGui::SameLine();
  if (ImGui::Button("New seed")) {
    ask_sky(seeded(want, CLOCKSEED()));
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(p.back.empty());
  if (ImGui::Button("Back")) go_back();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Save (P)")) p.save_asked = true;

  ImGui::Text("seed %s%s", seed_label(SKY).c_str(), p.job.BUSY() ? "  (making a new sky...)" : "");
  ImGui::Text("%.1f frames a second", p.rate);

  // The look: each change makes the sky anew (the newest asked for wins).
  CLOUDLOOK& look = want.LOOK;
  bool changed = false;
  changed |= ImGui::Checkbox("seamless", &look.SEAMLESS);
  ImGui::SetNextItemWidth(160);
  changed |= ImGui::SliderFloat("roughness", &look.ROUGHNESS, 0.0f, 64.0f, "%.1f");
  changed |= ImGui::Checkbox("cover curve", &look.CURVE);
  ImGui::BeginDisabled(!look.CURVE);
  ImGui::SetNextItemWidth(160);
  changed |= ImGui::SliderFloat("coverage", &look.COVERAGE, 0.0f, 1.0f, "%.2f");
  ImGui::SetNextItemWidth(160);
  changed |= ImGui::SliderFloat("sharpness", &look.SHARPNESS, 0.0f, 1.0f, "%.3f");
  ImGui::EndDisabled();
  float colour[3] = {look.R / 255.0f, look.G / 255.0f, look.B / 255.0f};
  ImGui::SetNextItemWidth(160);
  if (ImGui::ColorEdit3("colour", colour, ImGuiColorEditFlags_Uint8)) {
    look.R = static_cast<std::int32_t>(std::lround(std::clamp(colour[0], 0.0f, 1.0f) * 255.0f));
    look.G = static_cast<std::int32_t>(std::lround(std::clamp(colour[1], 0.0f, 1.0f) * 255.0f));
    look.B = static_cast<std::int32_t>(std::lround(std::clamp(colour[2], 0.0f, 1.0f) * 255.0f));
    changed = true;
  }
  look.ROUGHNESS = std::clamp(look.ROUGHNESS, 0.0f, 64.0f);
  look.COVERAGE = std::clamp(look.COVERAGE, 0.0f, 1.0f);
  look.SHARPNESS = std::clamp(look.SHARPNESS, 0.0f, 1.0f);
  if (changed) ask_sky(want);

  // Texture sizes are powers of two up to the driver's largest.
  const std::string size_text = std::to_string(look.SIZE);
  ImGui::SetNextItemWidth(160);
  if (ImGui::BeginCombo("texture size", size_text.c_str())) {
    for (std::int32_t side = SMALLEST_SIZE; side <= p.largest_size; side *= 2) {
      if (ImGui::Selectable(std::to_string(side).c_str(), side == look.SIZE) && side != look.SIZE) {
        look.SIZE = side;
        ask_sky(want);
      }
    }
    ImGui::EndCombo();
  }

  ImGui::Separator();
  ImGui::SetNextItemWidth(160);
  ImGui::Combo("blending kind", &SELTYPE, KIND_NAMES, 5);
  ImGui::SetNextItemWidth(160);
  ImGui::Combo("texture", &SELMODE, TEXTURE_NAMES, 3);
  ImGui::SetNextItemWidth(160);
  // The keys step the thickness by quarters; the slider goes by the same steps.
  float volume = SELVOLUME;
  if (ImGui::SliderFloat("slab thickness", &volume, 0.5f, 4.0f, "%.2f"))
    SELVOLUME = std::clamp(std::round(volume * 4.0f) / 4.0f, 0.5f, 4.0f);
  ImGui::SetNextItemWidth(160);
  float drift = DRIFT;
  if (ImGui::SliderFloat("drift speed", &drift, 0.0f, 4.0f, "%.2f x")) DRIFT = std::clamp(drift, 0.0f, 4.0f);
  ImGui::SameLine();
  if (ImGui::Button(DRIFT == 0.0f ? "Go" : "Pause")) {
    if (DRIFT == 0.0f) {
      DRIFT = p.speed_before_pause > 0.0f ? p.speed_before_pause : 1.0f;
    } else {
      p.speed_before_pause = DRIFT;
      DRIFT = 0.0f;
    }
  }
  ImGui::Text("cloud clock %.4f", static_cast<double>(TIME));
  // What Save and P write of the clouds: straight alpha, or the texture's bytes.
  ImGui::Checkbox("save clouds as uploaded", &p.save_as_uploaded);

  // The name alone: a long folder would widen the panel over the scene.
  if (!p.last_save.PATH.empty())
    ImGui::Text("saved %s", std::filesystem::path(p.last_save.PATH).filename().c_str());
  if (!p.last_save.WHY.empty()) ImGui::TextWrapped("not saved: %s", p.last_save.WHY.c_str());
  ImGui::End();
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

void PANELSTART(const PANELSETTINGS& SETTINGS) {
  Panel& p = panel();
  p.settings = SETTINGS;
  p.shown = SETTINGS.SHOWN;
  if (SKY.SEEDED) std::snprintf(p.seed_text, sizeof p.seed_text, "%u", SKY.SEED);
  // A run that never shows the panel never sets up its context.
  if (p.shown) start_imgui();
  framework::INPUTOVERLAY = take_message;
}

void PANELFRAME() {
  Panel& p = panel();
  if (p.job.STEP()) sky_shown(p.job.DONE());
  if (p.save_asked) {
    p.save_asked = false;
    p.last_save = {};
    p.last_save.PATH = SAVEVIEW(p.settings.SAVEDIR, seed_label(SKY), p.save_as_uploaded, p.last_save.WHY);
    if (!p.last_save.WHY.empty()) std::fprintf(stderr, "clouds: %s\n", p.last_save.WHY.c_str());
  }
  count_frame();
  if (p.shown) draw_panel();
}

void PANELSTOP() {
  Panel& p = panel();
  framework::INPUTOVERLAY = nullptr;
  p.job.DROP();
  if (p.gl_ready) ImGui_ImplOpenGL2_Shutdown();
  p.gl_ready = false;
  if (p.started) ImGui::DestroyContext();
  p.started = false;
}

bool PANELSHOWN() { return panel().shown; }

const SAVERESULT& LASTSAVE() { return panel().last_save; }

}  // namespace app
