// docs/posix-objects.md lets another program play either side without
// reading the code: its table of constants must say what the code does.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "kernel/posix_event.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/posix_slots.h"
#include "link/codec.h"
#include "link/engine_header.h"
#include "link/exchange.h"

namespace quorlin::kernel {
namespace {

// The rows "| name | value |" under the page's "## Constants".
std::map<std::string, std::string> page_constants() {
  // A page that can't be opened yields no lines, so the map comes back empty and the comparison in
  // the test fails.
  std::ifstream page(QUORLIN_OBJECT_PAGE);
  std::map<std::string, std::string> rows;
  std::string line;
  bool inside = false;
  while (std::getline(page, line)) {
    // A deeper heading such as "### Notes" has no space in third place, so it doesn't end the
    // section.
    if (line.rfind("## ", 0) == 0) {
      inside = line == "## Constants";
      continue;
    }
    if (!inside || line.rfind("| ", 0) != 0) {
      continue;
    }
    const std::size_t middle = line.find(" | ");
    const std::size_t end = line.rfind(" |");
    // For "| a | 7 |", middle is 3 and end is 7, which gives the name "a" and the value "7". An
    // empty value, as in "| a | |", puts end at 5 and is dropped. A rule written "|---|---|" never
    // gets here, as it doesn't begin with "| ".
    if (middle != std::string::npos && end > middle + 3 && line != "| name | value |") {
      rows[line.substr(2, middle - 2)] = line.substr(middle + 3, end - middle - 3);
    }
  }
  return rows;
}

// Each kind's word in a file's name, as the code makes it.
std::string kind_words() {
  std::string words;
  for (const ObjectKind kind :
       {ObjectKind::kMapping, ObjectKind::kEvent, ObjectKind::kNote, ObjectKind::kTurn}) {
    const std::string name = object_file_name(kind, "x", 0);  // quorlin-0-<kind>-x
    // The prefix "quorlin-0-" is 10 characters and the tail "-x" is 2, so a name of 17 characters
    // holds a word of 5.
    words += (words.empty() ? "" : " ") + name.substr(10, name.size() - 12);
  }
  return words;
}

TEST(ObjectPage, ItsConstantsAreTheCodes) {
  char magic[16];
  std::snprintf(magic, sizeof magic, "0x%08X", kEventMagic);
  // With every bit set, state_of leaves just the bits of the state, which is the mask. One more
  // than the mask is the lowest bit above it, where the claim count begins.
  const std::map<std::string, std::string> code = {
      {"event magic", magic},
      {"event version", std::to_string(kEventVersion)},
      {"event file size", std::to_string(kEventFileSize)},
      {"event header size", std::to_string(offsetof(EventState, slots))},
      {"waiter slots", std::to_string(kWaiterSlots)},
      {"slot size", std::to_string(sizeof(WaiterSlot))},
      {"slot lock base", std::to_string(kSlotLockBase)},
      {"state mask", std::to_string(state_of(~0U))},
      {"claim step", std::to_string(state_of(~0U) + 1)},
      {"state free", std::to_string(kFree)},
      {"state waiting", std::to_string(kWaiting)},
      {"state released", std::to_string(kReleased)},
      {"state reserved", std::to_string(kReserved)},
      {"state claiming", std::to_string(kClaiming)},
      {"holder lock byte", std::to_string(kHolderLockByte)},
      {"set-up lock byte", std::to_string(kSetUpLockByte)},
      {"guard lock byte", std::to_string(kGuardLockByte)},
      {"turn lock byte", std::to_string(kTurnLockByte)},
      {"turn file size", std::to_string(kTurnFileSize)},
      {"guard limit ms", std::to_string(kGuardLimit.count())},
      {"block size", std::to_string(link::kBlockSize)},
      {"block header size", std::to_string(link::kHeaderSize)},
      {"wait limit ms", std::to_string(link::kWaitLimit.count())},
      {"turn limit ms", std::to_string(link::turn_limit(link::kWaitLimit).count())},
      {"result code failure", std::to_string(link::kResultFailed)},
      {"kinds of file", kind_words()},
  };
  // Whole maps are compared, so a row missing from the page, or one the code doesn't have, fails
  // as a wrong value does.
  EXPECT_EQ(page_constants(), code);
  EXPECT_EQ(with_state(0x2AU << 3 | kWaiting, kReleased), (0x2AU << 3) | kReleased)
      << "a state change keeps the claim count";
}

}  // namespace
}  // namespace quorlin::kernel
