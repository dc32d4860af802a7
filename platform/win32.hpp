// SPDX-License-Identifier: MIT
// The platform layer's operations: our stand-ins for the Win32 USER, GDI and WGL
// calls that the framework makes, named as Win32 names them. Only the layer's
// backend (platform/sdl/) talks to SDL; everything above calls these. With win32_types.hpp and
// picture_files.hpp this is all the layer shows the code above it. Values, flags, messages and record
// layouts follow Win32; handles are 32-bit, 0 = none.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32_types.hpp"

namespace platform {

// ---- module ------------------------------------------------------------------
HINSTANCE GetModuleHandleA(const char* name);  // the program's instance (non-zero)

// ---- classes and windows --------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL GetClassInfoExA(HINSTANCE instance, const char* class_name, WNDCLASSEXA* out);
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height, HWND parent, HMENU menu_or_id,
                     HINSTANCE instance, void* param);
BOOL ShowWindow(HWND hwnd, std::int32_t cmd_show);
BOOL UpdateWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL MoveWindow(HWND hwnd, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
HWND GetParent(HWND hwnd);
std::int32_t GetDlgCtrlID(HWND hwnd);
std::int32_t GetSystemMetrics(std::int32_t index);
BOOL SetWindowTextA(HWND hwnd, const char* text);
std::int32_t GetWindowTextA(HWND hwnd, char* buffer, std::int32_t size);
HICON LoadIconA(HINSTANCE instance, std::uint32_t resource_id);
HCURSOR LoadCursorA(HINSTANCE instance, std::uint32_t resource_id);
HCURSOR LoadCursorFromFileA(const char* file_name);
HBRUSH GetSysColorBrush(std::int32_t index);
HGDIOBJ GetStockObject(std::int32_t index);
// A common-controls status window; this layer has none and returns 0.
HWND CreateStatusWindowA(LONG style, const char* text, HWND parent, UINT id);

// ---- messages -------------------------------------------------------------------
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(std::int32_t exit_code);

// ---- mouse ------------------------------------------------------------------------
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(std::int32_t x, std::int32_t y);
HWND GetForegroundWindow();

// ---- painting and text ---------------------------------------------------------------
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
std::int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// ---- properties and regions ------------------------------------------------------------
BOOL SetPropA(HWND hwnd, const char* name, HANDLE value);
HANDLE GetPropA(HWND hwnd, const char* name);
HANDLE RemovePropA(HWND hwnd, const char* name);
std::int32_t SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
BOOL PtInRegion(HRGN region, std::int32_t x, std::int32_t y);
HRGN ExtCreateRegion(const void* xform, DWORD count, const RGNDATA* data);
std::int32_t CombineRgn(HRGN dest, HRGN src1, HRGN src2, std::int32_t mode);
BOOL SetRect(RECT* rect, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

// ---- bitmaps, palettes and device contexts ---------------------------------------------
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, std::int32_t cx, std::int32_t cy,
                  UINT load_flags);
// Why the last LoadImageA on this thread gave 0 ("" after a success), so that
// callers can say what was wrong with a file; Win32 would only give an error code.
const std::string& LastImageLoadError();
std::int32_t GetObjectA(HGDIOBJ object, std::int32_t size, void* out);
BOOL DeleteObject(HGDIOBJ object);
HDC CreateCompatibleDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);  // OBJ_BITMAP or OBJ_PAL
BOOL DeleteDC(HDC dc);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE CreateHalftonePalette(HDC dc);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL force_background);
UINT RealizePalette(HDC dc);
BOOL BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC src,
            std::int32_t src_x, std::int32_t src_y, DWORD rop);

// ---- movable memory ------------------------------------------------------------------------
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalReAlloc(HGLOBAL mem, std::size_t bytes, UINT flags);
HGLOBAL GlobalFree(HGLOBAL mem);  // 0 on success

// ---- rendering context -----------------------------------------------------------------------
HDC GetDC(HWND hwnd);
std::int32_t ReleaseDC(HWND hwnd, HDC dc);
std::int32_t ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd);
BOOL SetPixelFormat(HDC dc, std::int32_t format, const PIXELFORMATDESCRIPTOR* pfd);
std::int32_t DescribePixelFormat(HDC dc, std::int32_t format, UINT size, PIXELFORMATDESCRIPTOR* pfd);
HGLRC wglCreateContext(HDC dc);
BOOL wglMakeCurrent(HDC dc, HGLRC rc);
BOOL wglDeleteContext(HGLRC rc);
BOOL SwapBuffers(HDC dc);

// ---- time ------------------------------------------------------------------------------------
DWORD GetTickCount();  // milliseconds since system start, wrapping at 2^32

}  // namespace platform
