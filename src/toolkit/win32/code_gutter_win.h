#pragma once

// The Win32 code editor's gutter: the rich edit's left margin, in which
// the numbers of the lines in view are drawn after the control paints.

#include <windows.h>

#include <cstddef>

namespace quorlin::toolkit {

// Makes the margin wide enough for the numbers of `lines` lines (three
// digits at least), when it is not already, or anew for a new font.
void fit_gutter(HWND control, std::size_t lines, bool new_font = false);

// Draws the numbers of the lines in view, `starts` giving each line's
// offset, after the control has painted.
template <typename Starts>
void paint_gutter(HWND control, std::size_t lines, Starts starts);

// The text set beside the gutter, as the control's size now allows.
void place_text_beside_gutter(HWND control);

// The gutter's width now, in pixels.
int gutter_width(HWND control);

// Draws `number` right-aligned in the gutter's row from `top` to `bottom`.
void draw_line_number(HWND control, HDC context, std::size_t number, int top, int bottom);

template <typename Starts>
void paint_gutter(HWND control, std::size_t lines, Starts starts) {
  const int width = gutter_width(control);
  if (width <= 0) {
    return;
  }
  RECT client = {};
  GetClientRect(control, &client);
  HDC context = GetDC(control);
  RECT margin = {client.left, client.top, client.left + width - 2, client.bottom};
  FillRect(context, &margin, GetSysColorBrush(COLOR_BTNFACE));
  const auto first = static_cast<std::size_t>(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Lines never wrap and share one font: each is as tall as the first.
  POINTL top = {};
  SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&top),
               static_cast<LPARAM>(starts(first)));
  LONG height = 0;
  if (first + 1 < lines) {
    POINTL next = {};
    SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&next),
                 static_cast<LPARAM>(starts(first + 1)));
    height = next.y - top.y;
  }
  if (height <= 0) {
    TEXTMETRICW metrics = {};
    HGDIOBJ old =
        SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    GetTextMetricsW(context, &metrics);
    SelectObject(context, old);
    height = metrics.tmHeight;
  }
  for (std::size_t line = first; line < lines && height > 0; ++line) {
    const LONG at = top.y + static_cast<LONG>(line - first) * height;
    if (at > client.bottom) {
      break;
    }
    draw_line_number(control, context, line + 1, static_cast<int>(at),
                     static_cast<int>(at + height));
  }
  ReleaseDC(control, context);
}

}  // namespace quorlin::toolkit
