// SPDX-License-Identifier: MIT
// Window classes: stands in for Win32 GetModuleHandleA, RegisterClassA,
// RegisterClassExA and GetClassInfoExA. A class is a record in a table of its
// own, named without regard to case; windows copy what they need from it when
// they are made. Builds on the layer's window records only.
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace detail {

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

namespace {
std::map<std::string, WindowClass, NoCaseLess>& class_table() {
  static std::map<std::string, WindowClass, NoCaseLess> table;
  return table;
}
ATOM next_atom = 0xC000;  // Win32 hands out registered-class atoms from 0xC000
}  // namespace

WindowClass* find_class(std::string_view name) {
  auto& table = class_table();
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace detail

using detail::WindowClass;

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

}  // namespace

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

}  // namespace platform
