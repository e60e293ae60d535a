// What kernel32 alone has to show, under Wine or Windows; the contract
// table covers what every kernel promises.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/scoped.h"

namespace quorlin::kernel {
namespace {

using std::chrono::milliseconds;

Kernel& k() { return system_kernel(); }

std::string unique_name(const std::string& purpose) {
  // The counter tells calls within one run apart and the process id tells runs apart, as in
  // "quorlin test clash 1234.1".
  static int counter = 0;
  return "quorlin test " + purpose + " " + std::to_string(GetCurrentProcessId()) + "." +
         std::to_string(++counter);
}

TEST(WinKernel, FailuresCarryTheSystemsReason) {
  const std::string name = unique_name("clash");
  // Must stay open across create_event: Windows keeps mappings and events in one space of names,
  // and a name is free again once its last handle is closed.
  const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
  try {
    k().create_event(name, EventMode::kAutoReset);
    ADD_FAILURE() << "an event was opened under a mapping's name";
  } catch (const KernelError& error) {
    const std::string message = error.what();
    EXPECT_THAT(message, ::testing::HasSubstr("could not open the event \"" + name + "\": "));
    // Message and name alone would make the two sizes equal, so being longer shows that a reason
    // follows. Its wording is not compared, as it depends on the system.
    EXPECT_GT(message.size(), std::string("could not open the event \"\": ").size() + name.size());
  }
}

}  // namespace
}  // namespace quorlin::kernel
