#include "app/window_shape.h"

#include <charconv>
#include <vector>

#include "app/state_file.h"

namespace quorlin::app {
namespace {

constexpr const char* kLabel = "the window's shape";
constexpr int kSmallest = 50;
constexpr int kLargest = 100'000;

}  // namespace

std::optional<std::string> window_shape_path() { return state_path("window"); }

std::string shape_text(const KeptShape& kept) {
  const toolkit::WindowShape& shape = kept.shape;
  return "shape " + std::to_string(shape.left) + " " + std::to_string(shape.top) + " " +
         std::to_string(shape.width) + " " + std::to_string(shape.height) + " " +
         (shape.maximized ? "1" : "0") + " " + (kept.console_shown ? "1" : "0") + "\n";
}

std::optional<KeptShape> shape_of(std::string_view text) {
  if (!text.starts_with("shape ") || !text.ends_with('\n')) {
    return std::nullopt;
  }
  text.remove_prefix(6);
  text.remove_suffix(1);
  std::vector<int> numbers;
  while (!text.empty()) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || number < -kLargest || number > kLargest) {
      return std::nullopt;
    }
    numbers.push_back(number);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty()) {
      if (text.front() != ' ') {
        return std::nullopt;
      }
      text.remove_prefix(1);
    }
  }
  if (numbers.size() != 6 || numbers[2] < kSmallest || numbers[3] < kSmallest ||
      (numbers[4] != 0 && numbers[4] != 1) || (numbers[5] != 0 && numbers[5] != 1)) {
    return std::nullopt;
  }
  return KeptShape{{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4] == 1},
                   numbers[5] == 1};
}

ShapeRead read_window_shape(const std::string& path) {
  StateRead read = read_state_file(
      kLabel, path, [](std::string_view text) { return shape_of(text).has_value(); });
  ShapeRead shape;
  if (!read.text.empty()) {
    shape.kept = shape_of(read.text);
  }
  shape.notice = std::move(read.notice);
  return shape;
}

void write_window_shape(const std::string& path, const KeptShape& kept) {
  write_state_file(kLabel, path, shape_text(kept));
}

}  // namespace quorlin::app
