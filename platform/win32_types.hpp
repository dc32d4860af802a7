// SPDX-License-Identifier: MIT
// The Win32 vocabulary that the framework is written against: handle and integer
// types, records with their stated layouts, and the message, style, key and flag
// values. Our platform layer (platform/) gives these meaning on SDL2 and Mesa.
// Handles are 32-bit values from tables owned by the layer; 0 means none.
#pragma once

#include <cstdint>

namespace platform {

using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ATOM = std::uint16_t;
using COLORREF = std::uint32_t;
using WPARAM = std::int32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;

using HANDLE = std::uint32_t;
using HWND = HANDLE;
using HDC = HANDLE;
using HGLRC = HANDLE;
using HINSTANCE = HANDLE;
using HMODULE = HANDLE;
using HMENU = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HGDIOBJ = HANDLE;  // bitmaps, palettes, regions, brushes share one table
using HBRUSH = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HPALETTE = HGDIOBJ;
using HRGN = HGDIOBJ;
using HGLOBAL = HANDLE;

// BOOL is a 32-bit integer, not C++ bool, so a true result may be any nonzero value. Compare
// results with FALSE, as hit_region does with PtInRegion, and not with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// The record doesn't say which coordinate space it is in. ScreenToClient, for one, rewrites a
// screen position in place as a client position, so a second call on the same point would subtract
// the origin twice.
struct POINT {
  LONG x;
  LONG y;
};

// right and bottom lie just past the last pixel, so the width is right - left. BeginPaint
// describes a 640 by 480 client area as {0, 0, 640, 480}, whose last pixel is (639, 479).
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(RECT) == 16);

// wParam and lParam are 32 bits wide on every host, so a native 64-bit pointer can't travel in a
// message. Handles fit, since they are 32-bit table values.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// The template class_record reads this record and WNDCLASSEXA by field name, so a field that both
// have must keep the same name in both.
struct WNDCLASSA {
  UINT style;
  // Registration fails with atom 0 when this is null, because windows of the class call it without
  // a further check.
  WNDPROC lpfnWndProc;
  std::int32_t cbClsExtra;
  std::int32_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  // May be null. The class then stores an empty menu name, which GetClassInfoExA turns back into
  // null.
  const char* lpszMenuName;
  const char* lpszClassName;
};

// Its native size depends on the pointer width: with 8-byte pointers sizeof gives 64, not 48.
// RegisterClassExA compares cbSize with 48 exactly, so callers must write 48 and not
// sizeof(WNDCLASSEXA).
struct WNDCLASSEXA {
  UINT cbSize;  // 48, the record's size in the original 32-bit layout
  UINT style;
  WNDPROC lpfnWndProc;
  std::int32_t cbClsExtra;
  std::int32_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  // After GetClassInfoExA this points into the class table's own string, as does a non-null
  // lpszMenuName. The caller must neither free nor change either of them.
  const char* lpszClassName;
  HICON hIconSm;
};

// The fields run in the reverse order of CreateWindowExA's arguments, so cy comes before cx and y
// before x. A positional initialiser has to follow that order.
struct CREATESTRUCTA {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  std::int32_t cy;
  std::int32_t cx;
  std::int32_t y;
  std::int32_t x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

// 40 bytes, byte for byte as WINDOWINIT fills it.
#pragma pack(push, 1)
struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
#pragma pack(pop)
// 8 bytes up to dwFlags, 20 single bytes and three 4-byte masks make 40. A field added or widened
// by mistake stops the build here.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

// GetObjectA's record for a bitmap. The original's is 24 bytes with a 32-bit
// pointer; here bmBits is a native pointer, so callers pass sizeof(BITMAP).
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // The fields before it take 20 bytes. With 8-byte pointers, 4 bytes of padding follow them, so
  // bmBits sits at offset 24 and the record is 32 bytes long.
  void* bmBits;
};

// Blue comes first here but red comes first in PALETTEENTRY. Both are 4 bytes, so a raw copy from
// one to the other would compile and swap red with blue; copy field by field.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

// sizeof covers the 4-byte head and one entry, 8 bytes in all. A block for n entries needs 8 + (n
// - 1) * 4 bytes, so 256 entries take 1028.
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow in the block
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Signed, because a negative height marks rows stored from the top down; take the absolute value
  // before computing sizes from it.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// sizeof counts a single colour, 44 bytes. A bitmap with a 256-entry colour table needs 40 + 256 *
// 4 = 1064 bytes.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);

// Compute sizes from the 32-byte header and not from sizeof(RGNDATA), which counts Buffer's one
// byte and its padding and gives 36. Two rectangles need 32 + 2 * 16 = 64 bytes.
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];  // nCount RECTs follow the header
};

// BeginPaint clears the whole record, then sets hdc and makes rcPaint the full client area,
// whatever part was invalidated. EndPaint finds the device context to release through hdc, so the
// field must stay unchanged between the two calls.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// ---- messages -------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
// Sent from inside CreateWindowExA, before the caller has the handle. A result of -1 destroys the
// window and makes the call return 0.
inline constexpr UINT WM_CREATE = 0x0001;
// A parent receives this before its children do, and its handle and child list are still valid
// while it runs.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
// UpdateWindow calls the procedure directly with this when the window is visible and due for
// painting. BeginPaint clears the due flag, so a handler that skips it leaves the window due.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
// One notch of a mouse wheel; WM_MOUSEWHEEL's WPARAM carries multiples of it,
// signed, in its high word (away from the user is positive).
inline constexpr std::int32_t WHEEL_DELTA = 120;
inline constexpr UINT WM_USER = 0x0400;

// Win32 uses the low four bits of WM_SYSCOMMAND's WPARAM internally, so mask it with 0xFFF0 before
// comparing it with these values.
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Button flags of mouse messages' WPARAM.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// ---- virtual-key codes ('0'..'9' and 'A'..'Z' are their ASCII codes) ----------
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;  // VK_F1 + n - 1 for F1..F24
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
inline constexpr int VK_OEM_1 = 0xBA;
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF;
inline constexpr int VK_OEM_3 = 0xC0;
inline constexpr int VK_OEM_4 = 0xDB;
inline constexpr int VK_OEM_5 = 0xDC;
inline constexpr int VK_OEM_6 = 0xDD;
inline constexpr int VK_OEM_7 = 0xDE;

// ---- window styles --------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
// CreateWindowExA refuses this style without a live parent. Such a window gets no SDL window, and
// its menu argument is kept as the control id.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
// CreateWindowExA leaves this bit out of the stored style until WM_CREATE has succeeded;
// ShowWindow then sets it.
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME. Test it with (style & WS_CAPTION) == WS_CAPTION, since a
// plain nonzero test would also accept a window that has only a border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

// This is the lowest 32-bit integer, so it must be tested before any clamping or arithmetic:
// std::max(width, 0) would turn it into 0 instead of the default 640.
inline constexpr std::int32_t CW_USEDEFAULT = static_cast<std::int32_t>(0x80000000u);

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

// ShowWindow tests for this value alone; any other command shows the window and raises it.
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOW = 5;
inline constexpr std::int32_t SW_SHOWDEFAULT = 10;

inline constexpr std::int32_t SM_CXSCREEN = 0;
inline constexpr std::int32_t SM_CYSCREEN = 1;

inline constexpr std::int32_t COLOR_BTNFACE = 15;
inline constexpr std::int32_t NULL_BRUSH = 5;

// Resource identifiers of the system cursors and icons (MAKEINTRESOURCE values).
inline constexpr std::uint32_t IDI_APPLICATION = 32512;
// The same number as IDI_APPLICATION. Cursors and icons share one table in the layer, so a lookup
// by number must also check the record's icon flag.
inline constexpr std::uint32_t IDC_ARROW = 32512;
inline constexpr std::uint32_t IDC_IBEAM = 32513;
inline constexpr std::uint32_t IDC_WAIT = 32514;
inline constexpr std::uint32_t IDC_CROSS = 32515;
inline constexpr std::uint32_t IDC_UPARROW = 32516;
inline constexpr std::uint32_t IDC_SIZE = 32640;
inline constexpr std::uint32_t IDC_SIZENWSE = 32642;
inline constexpr std::uint32_t IDC_SIZENESW = 32643;
inline constexpr std::uint32_t IDC_SIZEWE = 32644;
inline constexpr std::uint32_t IDC_SIZENS = 32645;
inline constexpr std::uint32_t IDC_SIZEALL = 32646;
inline constexpr std::uint32_t IDC_NO = 32648;
inline constexpr std::uint32_t IDC_HAND = 32649;
inline constexpr std::uint32_t IDC_APPSTARTING = 32650;
inline constexpr std::uint32_t IDC_HELP = 32651;

// ---- message boxes --------------------------------------------------------
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr std::int32_t IDOK = 1;
inline constexpr std::int32_t IDCANCEL = 2;
inline constexpr std::int32_t IDYES = 6;
inline constexpr std::int32_t IDNO = 7;

// ---- pixel formats --------------------------------------------------------
inline constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
inline constexpr DWORD PFD_STEREO = 0x00000002;
inline constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
inline constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
inline constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
inline constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
inline constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
inline constexpr DWORD PFD_GENERIC_ACCELERATED = 0x00001000;
inline constexpr BYTE PFD_TYPE_RGBA = 0;
inline constexpr BYTE PFD_MAIN_PLANE = 0;

// ---- bitmaps, regions, memory ---------------------------------------------
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr UINT LR_LOADTRANSPARENT = 0x0020;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD RDH_RECTANGLES = 1;
inline constexpr std::int32_t RGN_AND = 1;
inline constexpr std::int32_t RGN_OR = 2;
inline constexpr std::int32_t RGN_XOR = 3;
inline constexpr std::int32_t RGN_DIFF = 4;
inline constexpr std::int32_t RGN_COPY = 5;
inline constexpr std::int32_t ERROR_REGION = 0;
// An empty region is a success and differs from ERROR_REGION, which is 0.
inline constexpr std::int32_t NULLREGION = 1;
inline constexpr std::int32_t SIMPLEREGION = 2;
inline constexpr std::int32_t COMPLEXREGION = 3;
inline constexpr UINT OBJ_PAL = 5;
inline constexpr UINT OBJ_BITMAP = 7;
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr LONG MAXLONG = 0x7FFFFFFF;

// Bytes of an object's record as GetObjectA reports them.
inline constexpr std::int32_t BITMAP_RECORD_SIZE = static_cast<std::int32_t>(sizeof(BITMAP));

// LPARAM of mouse messages: x in the low and y in the high 16 bits.
inline constexpr LPARAM MAKELPARAM(std::int32_t lo, std::int32_t hi) {
  // Each half is masked before joining, or the sign bits of a negative lo would overwrite hi. For
  // lo = -5 and hi = 10 the halves are 0xFFFB and 0x000A, giving 0x000AFFFB. Values beyond 16 bits
  // lose their upper bits.
  return static_cast<LPARAM>((static_cast<std::uint32_t>(lo) & 0xFFFFu) |
                             ((static_cast<std::uint32_t>(hi) & 0xFFFFu) << 16));
}
// The result is unsigned, 0 to 65535: a packed -5 comes back as 65531. Use GET_X_LPARAM where the
// sign matters.
inline constexpr std::int32_t LOWORD(std::int32_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}
// Also unsigned: one wheel notch towards the user, -120, is stored as 0xFF88 and reads as 65416,
// so cast the result to a 16-bit signed type first.
inline constexpr std::int32_t HIWORD(std::int32_t v) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(v) >> 16) & 0xFFFFu);
}
// Signed client coordinates, as GET_X_LPARAM / GET_Y_LPARAM read them.
inline constexpr std::int32_t GET_X_LPARAM(LPARAM lp) {
  // The 16-bit cast restores the sign: 0xFFFB becomes -5. Positions left of the client area, as
  // when dragging out of it, depend on this.
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(lp) & 0xFFFFu);
}
inline constexpr std::int32_t GET_Y_LPARAM(LPARAM lp) {
  return static_cast<std::int16_t>((static_cast<std::uint32_t>(lp) >> 16) & 0xFFFFu);
}
// Red goes in the lowest byte, so RGB(255, 128, 0) is 0x000080FF, and the top byte stays 0.
// Arguments narrow to a byte, so 256 would arrive as 0; clamp before calling.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

}  // namespace platform
