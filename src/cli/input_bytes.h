#pragma once

// The bytes of a stream as they come, for commands read one at a time: a
// wait for more looks at `cancel` at least every 50 ms, so that an
// interrupt ends it at once, whichever thread the signal came to.

#include <atomic>
#include <cstddef>
#include <cstdio>

namespace quorlin::cli {

class InputBytes {
 public:
  static constexpr int kEnd = -1;        // the input has ended
  static constexpr int kFailed = -2;     // it could not be read; errno says why
  static constexpr int kCancelled = -3;  // `cancel` was set first

  // Reads `input` from now on; nothing else may read it meanwhile.
  explicit InputBytes(std::FILE* input) : input_(input) {}
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  // The next byte (0 to 255), or one of the above.
  int next(const std::atomic<bool>& cancel);

 private:
  std::FILE* input_;
  unsigned char buffer_[65536] = {};
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quorlin::cli
