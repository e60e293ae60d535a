// Our split of a Windows command line, on the table of hard cases.

#include <gtest/gtest.h>

#include "base/command_line.h"
#include "cli/command_line_cases.h"

namespace quorlin::cli {
namespace {

using base::split_command_line;

TEST(SplitCommandLine, MakesTheWordsWindowsMakes) {
  for (const CommandLineCase& c : command_line_cases()) {
    SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
    EXPECT_EQ(split_command_line(c.line), c.words);
  }
}

}  // namespace
}  // namespace quorlin::cli
