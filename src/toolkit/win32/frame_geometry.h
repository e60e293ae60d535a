#pragma once

// Where each gadget of a frame's layout goes, on plain rectangles: a column
// stacks its children, a row sets them side by side, with kSpacing between
// them. In a column, a child that holds only buttons gets kButtonHeight, a
// message strip kStripHeight while it holds a message (and no room, nor
// spacing, while it holds none), a status line kStatusHeight, a one-line
// entry kEntryHeight, a hidden panel no room (and its gadgets no box), and
// the other children share what is left equally; in a row all share
// equally. A shown panel is a column. A box never has a negative size.

#include <utility>
#include <vector>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

inline constexpr int kMargin = 8;
inline constexpr int kSpacing = 6;
inline constexpr int kButtonHeight = 28;
inline constexpr int kStripHeight = 56;
inline constexpr int kStatusHeight = 20;
inline constexpr int kEntryHeight = 24;

struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool operator==(const Box&) const = default;
};

// A frame's client area of `width` by `height`, less the margin all round.
Box inside_margin(int width, int height);

// The boxes of the gadgets (not the layouts) of `sheet` within `area`, in
// the layout's order.
std::vector<std::pair<const Sheet*, Box>> lay_out_gadgets(const Sheet& sheet, Box area);

}  // namespace quorlin::toolkit
