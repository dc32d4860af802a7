// SPDX-License-Identifier: MIT
// HOVERBUTTONHANDLER, the image button's window procedure: loads the three
// pictures into memory device contexts on WM_CREATE, sizes and shapes the
// window, tracks hover and press through WM_MOUSEMOVE and the left button,
// paints the state's picture and posts WM_COMMAND to the parent on a click.
// Builds on LOADBMPFROMFILE/BITMAPTOREGION and the platform layer's windows,
// properties, regions, capture, painting and BitBlt.
#include "framework/window/image_button.hpp"

#include "framework/runtime_check.hpp"
#include "framework/window/bitmap_region.hpp"
#include "framework/window/framework_state.hpp"
#include "platform/win32.hpp"

namespace framework {

namespace p = platform;

namespace {

constexpr const char* NORMALBITMAP = "NORMALBITMAP";
constexpr const char* HOVERBITMAP = "HOVERBITMAP";
constexpr const char* PRESSBITMAP = "PRESSBITMAP";
constexpr const char* HOVERMODEBYTE = "HOVERMODEBYTE";
constexpr const char* HOVERBUTTONREGION = "HOVERBUTTONREGION";

constexpr p::HANDLE STATE_NORMAL = 1;
constexpr p::HANDLE STATE_HOVER = 2;
constexpr p::HANDLE STATE_PRESSED = 3;

void REPAINT(p::HWND WND) { p::InvalidateRect(WND, nullptr, p::FALSE); }

// A memory context holding BITMAP and PAL, kept as the property NAME. A picture
// that did not load still gets its (empty) context.
void STOREPICTURE(p::HWND WND, const char* NAME, p::HBITMAP BITMAP, p::HPALETTE PAL) {
  const p::HDC context = p::CreateCompatibleDC(0);
  p::SelectObject(context, BITMAP);
  p::SelectPalette(context, PAL, p::FALSE);
  p::RealizePalette(context);
  p::SetPropA(WND, NAME, context);
}

void LOADPICTURE(p::HWND WND, const char* NAME, std::int32_t ID, char STATE) {
  p::HPALETTE PAL = 0;
  const p::HBITMAP bitmap = LOADBMPFROMFILE(button_picture_name(ID, STATE), PAL);
  STOREPICTURE(WND, NAME, bitmap, PAL);
}

void ONCREATE(p::HWND WND) {
  const std::int32_t ID = p::GetDlgCtrlID(WND);
  const std::string normal = button_picture_name(ID, 'N');
  p::HPALETTE PAL = 0;
  const p::HBITMAP bitmap = LOADBMPFROMFILE(normal, PAL);
  p::BITMAP BM{};
  p::GetObjectA(bitmap, p::BITMAP_RECORD_SIZE, &BM);

  p::RECT R{}, R1{};
  p::GetWindowRect(WND, &R);
  p::GetWindowRect(p::GetParent(WND), &R1);
  // Without its normal picture the button keeps the size it was created with.
  const std::int32_t width = bitmap ? BM.bmWidth : checked_sub(R.right, R.left);
  const std::int32_t height = bitmap ? BM.bmHeight : checked_sub(R.bottom, R.top);
  p::MoveWindow(WND, checked_sub(checked_sub(R.left, R1.left), 3), checked_sub(checked_sub(R.top, R1.top), 19),
                width, height, p::FALSE);

  STOREPICTURE(WND, NORMALBITMAP, bitmap, PAL);
  LOADPICTURE(WND, HOVERBITMAP, ID, 'H');
  LOADPICTURE(WND, PRESSBITMAP, ID, 'P');
  p::SetPropA(WND, HOVERMODEBYTE, STATE_NORMAL);

  const p::HRGN shape = BITMAPTOREGION(normal, BUTTON_TRANSCOLOR, BUTTON_TOLERANCE);
  if (shape == 0) return;
  p::SetWindowRgn(WND, shape, p::FALSE);
  p::SetPropA(WND, HOVERBUTTONREGION, BITMAPTOREGION(normal, BUTTON_TRANSCOLOR, BUTTON_TOLERANCE));
}

void ONMOUSEMOVE(p::HWND WND, p::WPARAM WPARAM_, p::LPARAM LPARAM_) {
  const p::HRGN region = p::GetPropA(WND, HOVERBUTTONREGION);
  const p::HANDLE state = p::GetPropA(WND, HOVERMODEBYTE);
  if (region == 0 || state == 0) return;
  // Unsigned on purpose: a captured pointer left of or above the button comes
  // as a large value, which lies outside the shape.
  const std::int32_t x = p::LOWORD(LPARAM_);
  const std::int32_t y = p::HIWORD(LPARAM_);
  if (p::PtInRegion(region, x, y)) {
    if (state != STATE_NORMAL) return;
    const bool held = (WPARAM_ & (p::MK_LBUTTON | p::MK_RBUTTON)) != 0;
    p::SetPropA(WND, HOVERMODEBYTE, held ? STATE_PRESSED : STATE_HOVER);
    p::SetCapture(WND);
    REPAINT(WND);
  } else {
    p::SetPropA(WND, HOVERMODEBYTE, STATE_NORMAL);
    p::ReleaseCapture();
    REPAINT(WND);
  }
}

void ONLBUTTONUP(p::HWND WND) {
  if (p::GetPropA(WND, HOVERMODEBYTE) == STATE_PRESSED)
    p::PostMessageA(p::GetParent(WND), p::WM_COMMAND, p::GetDlgCtrlID(WND), 0);
  p::SetPropA(WND, HOVERMODEBYTE, STATE_NORMAL);
  p::ReleaseCapture();
  REPAINT(WND);
}

void ONPAINT(p::HWND WND) {
  p::RECT R{};
  p::GetWindowRect(WND, &R);
  p::HDC context = 0;
  switch (p::GetPropA(WND, HOVERMODEBYTE)) {
    case STATE_NORMAL: context = p::GetPropA(WND, NORMALBITMAP); break;
    case STATE_HOVER: context = p::GetPropA(WND, HOVERBITMAP); break;
    case STATE_PRESSED: context = p::GetPropA(WND, PRESSBITMAP); break;
    default: break;
  }
  p::PAINTSTRUCT ps{};
  p::BeginPaint(WND, &ps);
  if (context != 0)
    p::BitBlt(ps.hdc, 0, 0, checked_sub(R.right, R.left), checked_sub(R.bottom, R.top), context, 0, 0, p::SRCCOPY);
  p::EndPaint(WND, &ps);
}

// The context goes, and with it the picture and palette it held (the stock
// objects a fresh context holds are left alone by DeleteObject).
void DELETEPICTURE(p::HWND WND, const char* NAME) {
  const p::HDC context = p::GetPropA(WND, NAME);
  if (context != 0) {
    const p::HGDIOBJ bitmap = p::GetCurrentObject(context, p::OBJ_BITMAP);
    const p::HGDIOBJ palette = p::GetCurrentObject(context, p::OBJ_PAL);
    p::DeleteDC(context);
    p::DeleteObject(bitmap);
    p::DeleteObject(palette);
  }
  p::RemovePropA(WND, NAME);
}

void ONDESTROY(p::HWND WND) {
  p::RemovePropA(WND, HOVERMODEBYTE);
  const p::HRGN region = p::GetPropA(WND, HOVERBUTTONREGION);
  if (region != 0) p::DeleteObject(region);
  p::RemovePropA(WND, HOVERBUTTONREGION);
  DELETEPICTURE(WND, PRESSBITMAP);
  DELETEPICTURE(WND, HOVERBITMAP);
  DELETEPICTURE(WND, NORMALBITMAP);
}

}  // namespace

std::string button_picture_name(std::int32_t ID, char STATE) {
  const std::string id = std::to_string(ID);
  return BMPTYPE + id + STATE + ".BMP";
}

p::LRESULT HOVERBUTTONHANDLER(p::HWND WND, p::UINT IMSG, p::WPARAM WPARAM_, p::LPARAM LPARAM_) {
  switch (IMSG) {
    case p::WM_CREATE: ONCREATE(WND); return 0;
    case p::WM_DESTROY: ONDESTROY(WND); return 0;
    case p::WM_PAINT: ONPAINT(WND); return 0;
    case p::WM_MOUSEMOVE: ONMOUSEMOVE(WND, WPARAM_, LPARAM_); return 0;
    case p::WM_LBUTTONDOWN:
      p::SetCapture(WND);
      p::SetPropA(WND, HOVERMODEBYTE, STATE_PRESSED);
      REPAINT(WND);
      return 0;
    case p::WM_LBUTTONUP: ONLBUTTONUP(WND); return 0;
    default: return p::DefWindowProcA(WND, IMSG, WPARAM_, LPARAM_);
  }
}

}  // namespace framework
