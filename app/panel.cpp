// The control panel (see panel.hpp).
#include "app/panel.hpp"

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

#include "app/app_state.hpp"
#include "app/frame.hpp"
#include "app/keep.hpp"
#include "app/sky.hpp"
#include "app/sky_job.hpp"
#include "framework/window/framework_state.hpp"
#include "platform/win32.hpp"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* KIND_NAMES[5] = {
    "0: white, soft", "1: dark, heavy", "2: dark, soft edges", "3: black silhouettes", "4: white, soft (alike 0)"};
// The textures are the generator's three modes, named by how they look.
constexpr const char* TEXTURE_NAMES[3] = {"0: dense banks", "1: broken puffs", "2: soft haze"};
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
  KEEPRESULT last_keep;
  SKYJOB job;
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
  // Evolving clouds (EVOLVE > 0): the shapes' time the running frames have
  // reached, the start-up sky's (a loop's frames count from it), the time of
  // the sky the job makes, and that of one put in place for the next frame.
  double evolve_phase = 0.0, evolve_start = 0.0;
  float evolve_making = 0.0f;
  std::optional<float> shape_shown;
};

// The job's tags of evolving skies, apart from those of skies asked for.
constexpr std::uint64_t EVOLVE_TAG = std::uint64_t{1} << 63;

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

// The pictures of SKY: of one seed, or of the three clock seeds a sky
// without one was made from.
SKYPARAMS params_of(const SKYSETTINGS& sky) {
  SKYPARAMS params;
  for (std::int32_t i = 0; i <= 2; ++i)
    params[static_cast<std::size_t>(i)] = sky.SEEDED ? SKYCLOUD(sky.SEED, i, sky.LOOK)
                                                     : CLOUDPARAMSOF(sky.SEEDS[static_cast<std::size_t>(i)], i, sky.LOOK);
  return params;
}

// Asks for the sky WANT.
void ask_sky(const SKYSETTINGS& want, bool from_back = false) {
  Panel& p = panel();
  const std::uint64_t tag = p.next_tag++;
  p.job.START(params_of(want), tag);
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

// A point on the shapes' closed path, 0 to below 1.
float shape_time_at(double phase) {
  const auto t = static_cast<float>(phase - std::floor(phase));
  return t < 1.0f ? t : 0.0f;
}

// Evolving clouds: the sky on screen made anew at the shapes' time as the
// frames go on, on the workers, and handed to GL as a new look is, whenever
// no other sky is in the making. A loop's frame k takes its time exactly,
// made and handed over after frame k - 1, so that the shapes come back to the
// first frame's when the loop starts again.
void evolve() {
  Panel& p = panel();
  if (EVOLVE <= 0.0f) return;
  SKYSETTINGS sky = SKY;
  if (LOOPFRAME >= 0) {
    const std::int64_t next = (LOOPFRAME + 1) % LOOPLENGTH;
    sky.LOOK.SHAPETIME = shape_time_at(p.evolve_start + static_cast<double>(EVOLVE) * next / LOOPLENGTH);
  } else {
    p.evolve_phase += static_cast<double>(EVOLVE) / LOOPLENGTH;
    p.evolve_phase -= std::floor(p.evolve_phase);
    if (p.job.BUSY()) return;
    sky.LOOK.SHAPETIME = shape_time_at(p.evolve_phase);
  }
  p.evolve_making = sky.LOOK.SHAPETIME;
  p.job.START(params_of(sky), EVOLVE_TAG | p.next_tag++);
  if (LOOPFRAME >= 0) {
    p.job.FINISH();
    p.shape_shown = p.evolve_making;
  }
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
        // A smaller texture takes clouds no smaller than a quarter of it.
        while (look.CLOUDSCALE > 1.0f && look.CLOUDSCALE > static_cast<float>(side / 4)) look.CLOUDSCALE /= 2;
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

  // The clouds' shape, below the rest so that nothing above it moves.
  ImGui::SetNextItemWidth(160);
  const std::string scale_text = std::to_string(static_cast<std::int32_t>(look.CLOUDSCALE));
  if (ImGui::BeginCombo("cloud scale", scale_text.c_str())) {
    for (std::int32_t f = 1; f <= static_cast<std::int32_t>(cloudgen::MAX_CLOUD_SCALE_FACTOR) && (f == 1 || f <= look.SIZE / 4);
         f *= 2) {
      if (ImGui::Selectable(std::to_string(f).c_str(), static_cast<float>(f) == look.CLOUDSCALE) &&
          static_cast<float>(f) != look.CLOUDSCALE) {
        look.CLOUDSCALE = static_cast<float>(f);
        ask_sky(want);
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SetNextItemWidth(160);
  float evolve = EVOLVE;
  if (ImGui::SliderFloat("evolve", &evolve, 0.0f, 16.0f, "%.2f")) EVOLVE = std::clamp(evolve, 0.0f, 16.0f);
  ImGui::SetNextItemWidth(160);
  if (ImGui::SliderFloat("detail", &look.DETAIL, cloudgen::MIN_CLOUD_DETAIL, cloudgen::MAX_CLOUD_DETAIL, "%.2f")) {
    look.DETAIL = std::clamp(look.DETAIL, cloudgen::MIN_CLOUD_DETAIL, cloudgen::MAX_CLOUD_DETAIL);
    ask_sky(want);
  }

  // The name alone: a long folder would widen the panel over the scene.
  if (!p.last_keep.PATH.empty())
    ImGui::Text("saved %s", std::filesystem::path(p.last_keep.PATH).filename().c_str());
  if (!p.last_keep.WHY.empty()) ImGui::TextWrapped("not saved: %s", p.last_keep.WHY.c_str());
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
  p.evolve_start = p.evolve_phase = SKY.LOOK.SHAPETIME;
  // A run that never shows the panel never sets up its context.
  if (p.shown) start_imgui();
  framework::INPUTOVERLAY = take_message;
}

void PANELFRAME() {
  Panel& p = panel();
  // The sky put in place in the frame before is the one this frame drew.
  if (p.shape_shown) SKY.LOOK.SHAPETIME = *p.shape_shown;
  p.shape_shown.reset();
  if (p.job.STEP()) {
    if (p.job.DONE() & EVOLVE_TAG)
      p.shape_shown = p.evolve_making;
    else
      sky_shown(p.job.DONE());
  }
  evolve();
  if (p.save_asked) {
    p.save_asked = false;
    p.last_keep = {};
    p.last_keep.PATH = KEEPVIEW(p.settings.SAVEDIR, seed_label(SKY), p.last_keep.WHY);
    if (!p.last_keep.WHY.empty()) std::fprintf(stderr, "clouds: %s\n", p.last_keep.WHY.c_str());
  }
  count_frame();
  if (p.shown) draw_panel();
}

void PANELSTOP() {
  Panel& p = panel();
  framework::INPUTOVERLAY = nullptr;
  p.job.DROP();
  p.shape_shown.reset();
  if (p.gl_ready) ImGui_ImplOpenGL2_Shutdown();
  p.gl_ready = false;
  if (p.started) ImGui::DestroyContext();
  p.started = false;
}

bool PANELSHOWN() { return panel().shown; }

const KEEPRESULT& LASTKEEP() { return panel().last_keep; }

}  // namespace app
