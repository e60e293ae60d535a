#pragma once

// This test program started again as a helper process with other
// arguments, on either platform, so that a test can put a waiter in another
// process and kill it there.

#include <cstdint>
#include <string>
#include <vector>

namespace quorlin::contract {

class HelperProcess {
 public:
  explicit HelperProcess(const std::vector<std::string>& arguments);
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess();  // kills a helper that still runs

  // Its exit code; a killed helper gives a code of its own, never 0 to 2.
  int join();
  // Whether it has ended, without waiting.
  bool ended();
  void kill();

 private:
  std::uintptr_t process_ = 0;
  bool joined_ = false;
  int code_ = -1;
};

// What the platform's own kernel is called in test names.
const char* system_kernel_name();

// A name that no other test or run uses.
std::string unique_name(const std::string& purpose);

}  // namespace quorlin::contract
