#pragma once

// The window's shape across runs, in the state folder's file "window": its
// place and size, whether it was maximised, and whether the console and
// log were shown, as the user left them.

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/frame_manager.h"

namespace quorlin::app {

struct KeptShape {
  toolkit::WindowShape shape;
  bool console_shown = false;
  bool operator==(const KeptShape&) const = default;
};

// The file, or nothing when the system names no state folder.
std::optional<std::string> window_shape_path();

// "shape LEFT TOP WIDTH HEIGHT MAXIMIZED CONSOLE\n", each a whole number.
std::string shape_text(const KeptShape& kept);
// Nothing for a text that is not one, or a size too small to be a window's.
std::optional<KeptShape> shape_of(std::string_view text);

struct ShapeRead {
  std::optional<KeptShape> kept;
  std::string notice;  // said once when the file could not be read
};
ShapeRead read_window_shape(const std::string& path);
// Throws std::runtime_error, naming the file and the reason.
void write_window_shape(const std::string& path, const KeptShape& kept);

}  // namespace quorlin::app
