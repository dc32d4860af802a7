// SPDX-License-Identifier: MIT
// The painted pictures of child windows and their composition over the GL image.
// SDL has no child windows, so what a child's WM_PAINT draws (BitBlt into the
// context BeginPaint gives) lands in a picture the layer keeps per window; at
// every SwapBuffers of its top-level window the pictures are drawn over the back
// buffer, children over parents in creation order, each clipped to its window
// region and to its ancestors' client areas. Builds on OpenGL 1.1 glDrawPixels.
#include "platform/child_windows.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <map>

#include "platform/gdi_regions.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform::detail {
namespace {

struct Picture {
  WindowSurface surface;
  bool painted = false;  // nothing shows before the first paint
};

std::map<HWND, Picture>& pictures() {
  static std::map<HWND, Picture> table;
  return table;
}

// Pictures of windows that are gone (handles are never reused as-is).
void forget_dead_pictures() {
  auto& table = pictures();
  for (auto it = table.begin(); it != table.end();) it = find_window(it->first) ? std::next(it) : table.erase(it);
}

struct ClipRect {
  std::int32_t left, top, right, bottom;
};

void composite_window(HWND hwnd, std::int32_t view_height, ClipRect clip, std::vector<std::uint8_t>& rgba) {
  const Window* w = find_window(hwnd);
  if (!w || !(w->style & WS_VISIBLE)) return;
  const POINT origin = client_origin_in_top(hwnd);
  clip.left = std::max(clip.left, origin.x);
  clip.top = std::max(clip.top, origin.y);
  clip.right = std::min<std::int64_t>(clip.right, std::int64_t{origin.x} + w->width);
  clip.bottom = std::min<std::int64_t>(clip.bottom, std::int64_t{origin.y} + w->height);
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;

  auto found = pictures().find(hwnd);
  if (found != pictures().end() && found->second.painted) {
    const WindowSurface& s = found->second.surface;
    const RegionObject* region = gdi_find<RegionObject>(w->region, GdiKind::Region);
    // The visible part of the picture, in its own coordinates.
    const std::int32_t x0 = clip.left - origin.x, y0 = clip.top - origin.y;
    const std::int32_t x1 = std::min(clip.right - origin.x, s.width);
    const std::int32_t y1 = std::min(clip.bottom - origin.y, s.height);
    if (x0 < x1 && y0 < y1) {
      const std::int32_t cw = x1 - x0, ch = y1 - y0;
      rgba.assign(static_cast<std::size_t>(cw) * ch * 4, 0);
      for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x) {
          if (region && !region_contains(*region, x, y)) continue;
          const std::uint32_t c = s.pixels[static_cast<std::size_t>(y) * s.width + x];
          std::uint8_t* px = &rgba[(static_cast<std::size_t>(y - y0) * cw + (x - x0)) * 4];
          px[0] = (c >> 16) & 0xFF, px[1] = (c >> 8) & 0xFF, px[2] = c & 0xFF, px[3] = 255;
        }
      glRasterPos2i(clip.left, view_height - clip.top);
      glDrawPixels(cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
  }
  for (HWND child : w->children) composite_window(child, view_height, clip, rgba);
}

}  // namespace

WindowSurface* window_surface(HWND hwnd) {
  const Window* w = find_window(hwnd);
  if (!w || !w->parent) return nullptr;  // top-level windows show GL only
  Picture& picture = pictures()[hwnd];
  WindowSurface& s = picture.surface;
  if (s.width != w->width || s.height != w->height) {
    s.width = w->width;
    s.height = w->height;
    s.pixels.assign(static_cast<std::size_t>(s.width) * s.height, 0);
  }
  picture.painted = true;
  return &s;
}

void composite_child_windows(HWND top) {
  forget_dead_pictures();
  const Window* w = find_window(top);
  if (!w || w->parent || w->children.empty()) return;
  const std::int32_t vw = w->width, vh = w->height;
  if (vw <= 0 || vh <= 0) return;

  // Everything touched here is saved first and put back afterwards, so the
  // program's next frame finds its GL state as it left it.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, vw, 0, vh, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glViewport(0, 0, vw, vh);
  for (GLenum cap : {GL_LIGHTING, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_FOG,
                     GL_SCISSOR_TEST, GL_COLOR_LOGIC_OP, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2,
                     GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_ALPHA_TEST);  // the region's outside has alpha 0
  glAlphaFunc(GL_GREATER, 0.5f);
  glPixelZoom(1.0f, -1.0f);  // our rows run from the top
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(scale, 1.0f);
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(bias, 0.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);

  std::vector<std::uint8_t> rgba;
  const ClipRect whole{0, 0, vw, vh};
  for (HWND child : w->children) composite_window(child, vh, whole, rgba);

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace platform::detail
