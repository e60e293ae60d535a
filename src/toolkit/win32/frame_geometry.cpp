#include "toolkit/win32/frame_geometry.h"

#include <algorithm>

namespace quorlin::toolkit {
namespace {

bool is_button_row(const Sheet& sheet) {
  if (dynamic_cast<const PushButton*>(&sheet) != nullptr) {
    return true;
  }
  const auto* row = dynamic_cast<const RowLayout*>(&sheet);
  return row != nullptr && std::all_of(row->children().begin(), row->children().end(),
                                       [](const auto& child) { return is_button_row(*child); });
}

constexpr int kStretches = -1;

// A column child's height that does not stretch, or kStretches.
int fixed_height(const Sheet& sheet) {
  if (is_button_row(sheet)) {
    return kButtonHeight;
  }
  if (const auto* strip = dynamic_cast<const MessageStrip*>(&sheet)) {
    return strip->message().empty() ? 0 : kStripHeight;
  }
  if (dynamic_cast<const StatusLine*>(&sheet) != nullptr) {
    return kStatusHeight;
  }
  if (dynamic_cast<const LineEntry*>(&sheet) != nullptr) {
    return kEntryHeight;
  }
  if (const auto* panel = dynamic_cast<const Panel*>(&sheet)) {
    return panel->shown() ? kStretches : 0;
  }
  return kStretches;
}

void lay_out(const Sheet& sheet, Box area, std::vector<std::pair<const Sheet*, Box>>& laid_out);

void lay_out_children(const Layout& layout, Box area, bool across,
                      std::vector<std::pair<const Sheet*, Box>>& laid_out) {
  const auto& children = layout.children();
  if (children.empty()) {
    return;
  }
  int fixed = 0;
  int stretching = 0;
  int spaced = 0;
  for (const auto& child : children) {
    const int height = across ? kStretches : fixed_height(*child);
    fixed += height == kStretches ? 0 : height;
    stretching += height == kStretches ? 1 : 0;
    spaced += height == 0 ? 0 : 1;
  }
  const int length = (across ? area.right - area.left : area.bottom - area.top) -
                     kSpacing * std::max(0, spaced - 1);
  const int share = stretching > 0 ? std::max(0, (length - fixed) / stretching) : 0;
  int at = across ? area.left : area.top;
  for (const auto& child : children) {
    const int height = across ? kStretches : fixed_height(*child);
    const int size = height == kStretches ? share : height;
    Box part = area;
    if (across) {
      part.left = at;
      part.right = at + size;
    } else {
      part.top = at;
      part.bottom = at + size;
    }
    lay_out(*child, part, laid_out);
    at += size + (height == 0 ? 0 : kSpacing);
  }
}

void lay_out(const Sheet& sheet, Box area, std::vector<std::pair<const Sheet*, Box>>& laid_out) {
  if (const auto* row = dynamic_cast<const RowLayout*>(&sheet)) {
    lay_out_children(*row, area, true, laid_out);
  } else if (const auto* column = dynamic_cast<const ColumnLayout*>(&sheet)) {
    lay_out_children(*column, area, false, laid_out);
  } else if (const auto* panel = dynamic_cast<const Panel*>(&sheet)) {
    // A hidden panel's gadgets are hidden too, wherever they stood.
    if (panel->shown()) {
      lay_out_children(*panel, area, false, laid_out);
    }
  } else {
    laid_out.emplace_back(&sheet, area);
  }
}

}  // namespace

Box inside_margin(int width, int height) {
  return Box{kMargin, kMargin, std::max(kMargin, width - kMargin),
             std::max(kMargin, height - kMargin)};
}

std::vector<std::pair<const Sheet*, Box>> lay_out_gadgets(const Sheet& sheet, Box area) {
  std::vector<std::pair<const Sheet*, Box>> laid_out;
  lay_out(sheet, area, laid_out);
  return laid_out;
}

}  // namespace quorlin::toolkit
