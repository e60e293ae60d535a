#include <cerrno>

#include "cli/input_bytes.h"

namespace quorlin::cli {

// Ctrl+C on a console ends a read there with an error, which is told as
// an interrupt once the flag is set.
int InputBytes::next(const std::atomic<bool>& cancel) {
  if (cancel.load()) {
    return kCancelled;
  }
  const int c = std::getc(input_);
  if (c != EOF) {
    return c;
  }
  if (cancel.load()) {
    return kCancelled;
  }
  return std::ferror(input_) ? kFailed : kEnd;
}

}  // namespace quorlin::cli
