#pragma once

// The platform's GUI toolkit for this process: set up on construction, with
// its frame manager made current on the calling thread, and torn down on
// destruction. Without a display to show windows on, it says so and ends the
// process. The windows' icon is the program's own: on Windows its resource
// icon, on Linux every picture it brings under the resource folder :/icons.

#include <memory>

namespace quorlin::toolkit {

class Platform {
 public:
  Platform(int& argc, char** argv);
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  ~Platform();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quorlin::toolkit
