#include "toolkit/win32/code_gutter_win.h"

#include <richedit.h>

#include <algorithm>
#include <string>

namespace quorlin::toolkit {
namespace {

constexpr const wchar_t* kGutterProperty = L"QuorlinGutter";

int digit_width(HWND control) {
  HDC context = GetDC(control);
  HGDIOBJ old =
      SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE digit = {};
  GetTextExtentPoint32W(context, L"9", 1, &digit);
  SelectObject(context, old);
  ReleaseDC(control, context);
  return digit.cx > 0 ? digit.cx : 8;
}

}  // namespace

int gutter_width(HWND control) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(control, kGutterProperty)));
}

void fit_gutter(HWND control, std::size_t lines, bool new_font) {
  int digits = 1;
  for (std::size_t count = lines; count >= 10; count /= 10) {
    ++digits;
  }
  const int width = 12 + digit_width(control) * std::max(digits, 3);
  if (width == gutter_width(control) && !new_font) {
    return;
  }
  SetPropW(control, kGutterProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(width)));
  place_text_beside_gutter(control);
  InvalidateRect(control, nullptr, TRUE);
}

void place_text_beside_gutter(HWND control) {
  // The text's rectangle, not a margin: Wine's rich edit draws text over
  // its margins.
  RECT text = {};
  GetClientRect(control, &text);
  text.left += gutter_width(control);
  SendMessageW(control, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&text));
}

void draw_line_number(HWND control, HDC context, std::size_t number, int top, int bottom) {
  const std::wstring shown = std::to_wstring(number);
  RECT row = {0, top, gutter_width(control) - 6, bottom};
  HGDIOBJ old =
      SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SetBkMode(context, TRANSPARENT);
  SetTextColor(context, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(context, shown.c_str(), static_cast<int>(shown.size()), &row,
            DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(context, old);
}

}  // namespace quorlin::toolkit
