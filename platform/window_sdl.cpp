// Window classes and windows on SDL2: stands in for Win32 RegisterClassA,
// RegisterClassExA, GetClassInfoExA, CreateWindowExA, ShowWindow, UpdateWindow,
// DestroyWindow, IsWindow, MoveWindow, GetWindowRect, GetClientRect,
// ScreenToClient, GetParent, GetDlgCtrlID, SetWindowTextA, GetWindowTextA,
// GetSystemMetrics, LoadIconA, LoadCursorA, LoadCursorFromFileA,
// CreateStatusWindowA, GetModuleHandleA and the painting calls BeginPaint,
// EndPaint and InvalidateRect.
// A top-level window is an SDL window whose size is its client (drawable) area;
// child windows exist only in the layer's table.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/dc_objects.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace detail {

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

bool (*region_hit_test)(HRGN, std::int32_t, std::int32_t) = nullptr;

HandleTable<Window>& window_table() {
  static HandleTable<Window> table;
  return table;
}

namespace {
std::map<std::string, WindowClass, NoCaseLess>& class_table() {
  static std::map<std::string, WindowClass, NoCaseLess> table;
  return table;
}
ATOM next_atom = 0xC000;  // Win32 hands out registered-class atoms from 0xC000
}  // namespace

Window* find_window(HWND hwnd) { return hwnd ? window_table().find(hwnd) : nullptr; }

WindowClass* find_class(std::string_view name) {
  auto& table = class_table();
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

bool ensure_sdl_video() {
  static int state = 0;  // 0 not tried, 1 up, -1 failed
  if (state == 0) {
    // The program's own loop decides when to stop: no SIGINT-to-quit event, no
    // automatic capture behind SetCapture's back, first clicks reach the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    state = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? 1 : -1;
    // With no display SDL may fall back to a driver that shows nothing; a
    // window nobody can see or close is no window, unless asked for by name
    // (as the tests do).
    const char* driver = state == 1 ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(wanted && std::strcmp(wanted, driver) == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      state = -1;
    }
    // Key-downs come with the characters they type (after the keyboard
    // layout), which TranslateMessage hands on as WM_CHAR.
    if (state == 1) SDL_StartTextInput();
    if (state == 1 && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) end_on_display_loss();
  }
  return state == 1;
}

bool ensure_gl_driver() {
  // Loaded with the first GL window, not with the video set-up: a message box
  // or a look at the screen's size needs no driver, and the question at
  // start-up is shown without waiting for one. SDL unloads the driver
  // whenever its last GL window goes, and the pixel-format probes make and
  // drop windows before the first real one: each time the whole driver was
  // loaded, relocated and set up again. Holding a reference for the life of
  // the process loads it once.
  static bool loaded = false;
  if (!ensure_sdl_video()) return false;
  if (!loaded) loaded = SDL_GL_LoadLibrary(nullptr) == 0;
  return true;
}

HWND top_level_of(HWND hwnd) {
  Window* w = find_window(hwnd);
  while (w && w->parent) {
    hwnd = w->parent;
    w = find_window(hwnd);
  }
  return w ? hwnd : 0;
}

SDL_Window* sdl_window_of(HWND hwnd) {
  Window* top = find_window(top_level_of(hwnd));
  return top ? top->sdl : nullptr;
}

std::uint32_t sdl_window_id(HWND hwnd) {
  Window* top = find_window(top_level_of(hwnd));
  return top ? top->sdl_id : 0;
}

HWND window_from_sdl_id(std::uint32_t id) {
  HWND found = 0;
  if (id == 0) return 0;
  window_table().for_each([&](std::uint32_t h, const Window& w) {
    if (w.sdl && w.sdl_id == id) found = h;
  });
  return found;
}

POINT client_origin_in_top(HWND hwnd) {
  POINT p{0, 0};
  Window* w = find_window(hwnd);
  while (w && w->parent) {
    p.x = detail::add32(p.x, w->x);
    p.y = detail::add32(p.y, w->y);
    w = find_window(w->parent);
  }
  return p;
}

POINT client_origin_on_screen(HWND hwnd) {
  const POINT origin = client_origin_in_top(hwnd);
  const Window* top = find_window(top_level_of(hwnd));
  return top ? POINT{add32(top->x, origin.x), add32(top->y, origin.y)} : origin;
}

HWND window_at(HWND top, POINT client, POINT* local) {
  HWND hwnd = top;
  POINT p = client;
  for (;;) {
    Window* w = find_window(hwnd);
    if (!w) break;
    HWND hit = 0;
    // Later children lie on top of earlier ones.
    for (auto it = w->children.rbegin(); it != w->children.rend() && !hit; ++it) {
      Window* c = find_window(*it);
      if (!c || !(c->style & WS_VISIBLE)) continue;
      const std::int32_t cx = detail::sub32(p.x, c->x), cy = detail::sub32(p.y, c->y);
      if (cx < 0 || cy < 0 || cx >= c->width || cy >= c->height) continue;
      if (c->region && region_hit_test && !region_hit_test(c->region, cx, cy)) continue;
      hit = *it;
      p = POINT{cx, cy};
    }
    if (!hit) break;
    hwnd = hit;
  }
  if (local) *local = p;
  return hwnd;
}

// Code points of Windows-1252 bytes 0x80..0x9F; 0 where the code page leaves a
// hole. The other bytes are their own code points.
constexpr std::uint16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string cp1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char c : text) {
    std::uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F) cp = CP1252_HIGH[c - 0x80] ? CP1252_HIGH[c - 0x80] : 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string utf8_to_cp1252(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::uint32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += length;
    char byte = '?';
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) byte = static_cast<char>(cp);
    for (int k = 0; k < 32; ++k)
      if (CP1252_HIGH[k] && CP1252_HIGH[k] == cp) byte = static_cast<char>(0x80 + k);
    out += byte;
  }
  return out;
}

void take_window_frame(Window& window) {
  if (!window.sdl) return;
  wait_for_window_frame(window.sdl);
  int x = 0, y = 0;
  SDL_GetWindowPosition(window.sdl, &x, &y);
  window.x = x;
  window.y = y;
}

bool remake_sdl_window(Window& window, const GlFormat& format) {
  SDL_Window* old = window.sdl;
  if (!old) return false;
  const Uint32 keep = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN;
  Uint32 flags = (SDL_GetWindowFlags(old) & keep) | SDL_WINDOW_OPENGL;
  if (flags & SDL_WINDOW_SHOWN) flags &= ~static_cast<Uint32>(SDL_WINDOW_HIDDEN);
  int x = 0, y = 0;
  SDL_GetWindowPosition(old, &x, &y);
  apply_gl_format(format);
  SDL_Window* made = SDL_CreateWindow(SDL_GetWindowTitle(old), x, y, window.width, window.height, flags);
  if (!made) return false;
  SDL_DestroyWindow(old);
  window.sdl = made;
  window.sdl_id = SDL_GetWindowID(made);
  window.gl_format = format;
  if (flags & SDL_WINDOW_SHOWN) take_window_frame(window);
  return true;
}

}  // namespace detail

using detail::Window;
using detail::WindowClass;
using detail::find_window;

namespace {

// The fields WNDCLASSA and WNDCLASSEXA have in common.
template <typename ClassRecord>
WindowClass class_record(const ClassRecord& wc) {
  WindowClass record;
  record.name = wc.lpszClassName;
  record.style = wc.style;
  record.proc = wc.lpfnWndProc;
  record.class_extra = wc.cbClsExtra;
  record.window_extra = wc.cbWndExtra;
  record.instance = wc.hInstance;
  record.icon = wc.hIcon;
  record.cursor = wc.hCursor;
  record.background = wc.hbrBackground;
  if (wc.lpszMenuName) record.menu_name = wc.lpszMenuName;
  return record;
}

ATOM register_class(const WindowClass& record) {
  if (record.name.empty() || !record.proc) return 0;
  if (detail::find_class(record.name)) return 0;  // already registered
  WindowClass stored = record;
  stored.atom = detail::next_atom++;
  const ATOM atom = stored.atom;
  detail::class_table().emplace(stored.name, std::move(stored));
  return atom;
}

SDL_SystemCursor system_cursor_for(std::uint32_t id);

// Cursors and icons: a small table of their own; a cursor may carry an SDL
// system cursor, an icon is only a token (SDL windows keep their own icon).
// The SDL cursor is made when the pointer first needs it: under X that loads
// the cursor theme, a sizeable part of the start-up otherwise.
struct CursorRecord {
  std::uint32_t resource = 0;
  bool icon = false;
  bool looked_up = false;
  // Kept for the life of the process, as Win32 keeps its shared cursors; SDL
  // frees it in SDL_Quit. The record never frees it: the table outlives main.
  SDL_Cursor* cursor = nullptr;
  SDL_Cursor* sdl_cursor() {
    if (!looked_up && !icon) {
      looked_up = true;
      if (detail::ensure_sdl_video()) cursor = SDL_CreateSystemCursor(system_cursor_for(resource));
    }
    return cursor;
  }
};
detail::HandleTable<CursorRecord>& cursor_table() {
  static detail::HandleTable<CursorRecord> table;
  return table;
}

SDL_SystemCursor system_cursor_for(std::uint32_t id) {
  switch (id) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_UPARROW: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no up-arrow
    case IDC_SIZE:
    case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
    case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    case IDC_HELP: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no help cursor
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

bool known_cursor(std::uint32_t id) {
  switch (id) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW: case IDC_SIZE:
    case IDC_SIZENWSE: case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL:
    case IDC_NO: case IDC_HAND: case IDC_APPSTARTING: case IDC_HELP:
      return true;
    default:
      return false;
  }
}

// Shows the class cursor of a window while the pointer is over it.
void use_window_cursor(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || !w->cursor) return;
  CursorRecord* c = cursor_table().find(w->cursor);
  if (c && c->sdl_cursor()) SDL_SetCursor(c->cursor);
}

void mark_for_paint(Window& w) {
  w.needs_paint = true;
  for (HWND child : w.children)
    if (Window* c = find_window(child)) mark_for_paint(*c);
}

}  // namespace

namespace detail {
void show_class_cursor(HWND hwnd) { use_window_cursor(hwnd); }
}  // namespace detail

HINSTANCE GetModuleHandleA(const char* name) {
  return name ? 0 : 0x00400000u;  // the program's image base, as Win32 reports it
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  return register_class(class_record(*wc));
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || wc->cbSize != 48) return 0;
  WindowClass record = class_record(*wc);
  record.icon_small = wc->hIconSm;
  return register_class(record);
}

BOOL GetClassInfoExA(HINSTANCE, const char* class_name, WNDCLASSEXA* out) {
  if (!class_name || !out) return FALSE;
  const WindowClass* c = detail::find_class(class_name);
  if (!c) return FALSE;
  out->cbSize = 48;
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->class_extra;
  out->cbWndExtra = c->window_extra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = c->menu_name.empty() ? nullptr : c->menu_name.c_str();
  out->lpszClassName = c->name.c_str();
  out->hIconSm = c->icon_small;
  return TRUE;
}

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name, DWORD style,
                     std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     HWND parent, HMENU menu_or_id, HINSTANCE instance, void* /*param*/) {
  if (!class_name) return 0;
  const WindowClass* cls = detail::find_class(class_name);
  if (!cls) return 0;
  const bool child = (style & WS_CHILD) != 0;
  Window* parent_window = find_window(parent);
  if (child && !parent_window) return 0;

  auto record = std::make_unique<Window>();
  record->class_name = cls->name;
  record->proc = cls->proc;
  record->style = style & ~WS_VISIBLE;  // becomes visible when shown, after WM_CREATE
  record->ex_style = ex_style;
  record->instance = instance;
  record->cursor = cls->cursor;
  record->background = cls->background;
  if (window_name) record->text = window_name;
  if (width == CW_USEDEFAULT) width = 640;
  if (height == CW_USEDEFAULT) height = 480;
  record->width = std::max(width, 0);
  record->height = std::max(height, 0);

  if (child) {
    record->parent = parent;
    record->control_id = static_cast<std::int32_t>(menu_or_id);
    record->x = x == CW_USEDEFAULT ? 0 : x;
    record->y = y == CW_USEDEFAULT ? 0 : y;
  } else {
    if (!detail::ensure_gl_driver()) return 0;
    record->menu = menu_or_id;
    // A pop-up window's default position is the screen's top-left corner;
    // other windows are placed by the system. A default x makes y unused.
    const bool popup = (style & WS_POPUP) != 0;
    const int placed = popup ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int sx = x == CW_USEDEFAULT ? placed : x;
    const int sy = x == CW_USEDEFAULT || y == CW_USEDEFAULT ? placed : y;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    record->gl_format = detail::default_gl_format();
    detail::apply_gl_format(record->gl_format);
    SDL_Window* made = SDL_CreateWindow(detail::cp1252_to_utf8(record->text).c_str(), sx, sy,
                                        std::max(record->width, 1), std::max(record->height, 1), flags);
    if (!made) return 0;
    record->sdl = made;
    record->sdl_id = SDL_GetWindowID(made);
    int px = 0, py = 0;
    SDL_GetWindowPosition(made, &px, &py);
    record->x = px;
    record->y = py;
  }

  Window* w = record.get();
  SDL_Window* const made_sdl = record->sdl;
  const HWND hwnd = detail::window_table().insert(std::move(record));
  if (!hwnd) {
    if (made_sdl) SDL_DestroyWindow(made_sdl);
    return 0;
  }
  w->self = hwnd;
  if (child) parent_window->children.push_back(hwnd);

  // WM_CREATE reaches the procedure before CreateWindowExA returns; -1 refuses
  // the window. (LPARAM is 32 bits here, too narrow for a CREATESTRUCT pointer.)
  if (w->proc(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (!find_window(hwnd)) return 0;  // destroyed during WM_CREATE
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL ShowWindow(HWND hwnd, std::int32_t cmd_show) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  const BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (cmd_show == SW_HIDE) {
    w->style &= ~WS_VISIBLE;
    if (w->sdl) SDL_HideWindow(w->sdl);
    if (Window* p = find_window(w->parent)) mark_for_paint(*p);
  } else {
    w->style |= WS_VISIBLE;
    if (w->sdl) {
      SDL_Window* sdl = w->sdl;
      const bool mapping = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) == 0;
      SDL_ShowWindow(sdl);
      SDL_RaiseWindow(sdl);
      detail::set_foreground(hwnd);
      if (mapping) detail::take_window_frame(*w);
    }
    mark_for_paint(*w);
  }
  return was_visible;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  if (w->needs_paint && (w->style & WS_VISIBLE)) w->proc(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (w->sdl) SDL_HideWindow(w->sdl);
  // The window gets WM_DESTROY first, then its children, as in Win32; the handle
  // stays valid until all of them have run.
  w->proc(hwnd, WM_DESTROY, 0, 0);
  w = find_window(hwnd);
  if (!w) return TRUE;
  const std::vector<HWND> children = w->children;
  for (HWND child : children) DestroyWindow(child);
  w = find_window(hwnd);
  if (!w) return TRUE;
  if (Window* p = find_window(w->parent)) {
    auto& siblings = p->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    mark_for_paint(*p);
  }
  if (w->region) DeleteObject(w->region);
  detail::forget_window(hwnd);
  // Device contexts still naming the window now name nothing.
  detail::dc_table().for_each([&](std::uint32_t, const detail::DeviceContext& dc) {
    if (dc.window == hwnd) const_cast<detail::DeviceContext&>(dc).window = 0;
  });
  if (const std::unique_ptr<Window> gone = detail::window_table().take(hwnd); gone && gone->sdl)
    SDL_DestroyWindow(gone->sdl);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return find_window(hwnd) ? TRUE : FALSE; }

BOOL MoveWindow(HWND hwnd, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                BOOL repaint) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  w->width = std::max(width, 0);
  w->height = std::max(height, 0);
  w->x = x;
  w->y = y;
  if (w->sdl) {
    SDL_SetWindowPosition(w->sdl, x, y);
    SDL_SetWindowSize(w->sdl, std::max(width, 1), std::max(height, 1));
  }
  if (repaint) {
    mark_for_paint(*w);
    if (Window* p = find_window(w->parent)) mark_for_paint(*p);
  }
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = find_window(hwnd);
  if (!w || !rect) return FALSE;
  if (w->sdl) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    using detail::add32;
    *rect = RECT{detail::sub32(w->x, left), detail::sub32(w->y, top), add32(add32(w->x, w->width), right),
                 add32(add32(w->y, w->height), bottom)};
    return TRUE;
  }
  // Child windows: screen position through the top-level window's origin.
  const POINT origin = detail::client_origin_on_screen(hwnd);
  using detail::add32;
  *rect = RECT{origin.x, origin.y, add32(origin.x, w->width), add32(origin.y, w->height)};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!find_window(hwnd) || !point) return FALSE;
  const POINT origin = detail::client_origin_on_screen(hwnd);
  *point = POINT{detail::sub32(point->x, origin.x), detail::sub32(point->y, origin.y)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = find_window(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  Window* w = find_window(hwnd);
  return w ? w->parent : 0;
}

std::int32_t GetDlgCtrlID(HWND hwnd) {
  Window* w = find_window(hwnd);
  return w && w->parent ? w->control_id : 0;
}

std::int32_t GetSystemMetrics(std::int32_t index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  if (!detail::ensure_sdl_video()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return index == SM_CXSCREEN ? mode.w : mode.h;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  w->text = text ? text : "";
  if (w->sdl) SDL_SetWindowTitle(w->sdl, detail::cp1252_to_utf8(w->text).c_str());
  return TRUE;
}

std::int32_t GetWindowTextA(HWND hwnd, char* buffer, std::int32_t size) {
  Window* w = find_window(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  const std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, w->text.data(), n);
  buffer[n] = '\0';
  return static_cast<std::int32_t>(n);
}

HICON LoadIconA(HINSTANCE instance, std::uint32_t resource_id) {
  // Only the system's icons exist: there are no resources in our programs.
  if (instance != 0 || resource_id != IDI_APPLICATION) return 0;
  static const HICON application = [] {
    auto record = std::make_unique<CursorRecord>();
    record->resource = IDI_APPLICATION;
    record->icon = true;
    return cursor_table().insert(std::move(record));
  }();
  return application;
}

HCURSOR LoadCursorA(HINSTANCE instance, std::uint32_t resource_id) {
  if (instance != 0 || !known_cursor(resource_id)) return 0;
  // System cursors are shared: loading one twice gives the same handle.
  HCURSOR found = 0;
  cursor_table().for_each([&](std::uint32_t h, const CursorRecord& c) {
    if (!c.icon && c.resource == resource_id) found = h;
  });
  if (found) return found;
  auto record = std::make_unique<CursorRecord>();
  record->resource = resource_id;
  return cursor_table().insert(std::move(record));
}

HCURSOR LoadCursorFromFileA(const char*) {
  // Cursor and icon files (.cur/.ico/.ani) are not read by this layer; the
  // caller's class then has no cursor or icon of its own.
  return 0;
}

HWND CreateStatusWindowA(LONG, const char*, HWND, UINT) { return 0; }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = find_window(hwnd);
  if (!w) return 0;
  w->needs_paint = false;
  auto dc = std::make_unique<detail::DeviceContext>();
  dc->window = hwnd;
  const HDC hdc = detail::dc_table().insert(std::move(dc));
  if (ps) {
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    ps->rcPaint = RECT{0, 0, w->width, w->height};
  }
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) detail::dc_table().erase(ps->hdc);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  if (hwnd == 0) {
    detail::window_table().for_each([](std::uint32_t, const Window& w) {
      if (!w.parent) mark_for_paint(const_cast<Window&>(w));
    });
    return TRUE;
  }
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  mark_for_paint(*w);
  return TRUE;
}

}  // namespace platform
