// Under Wine (or Windows): the table of hard cases is what
// CommandLineToArgvW makes of each line, so that our split, checked on the
// same table, splits as the system does.

#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "cli/command_line_cases.h"

namespace quorlin::cli {
namespace {

std::vector<std::wstring> system_split(const std::wstring& line) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> result;
  for (int i = 0; words != nullptr && i < count; ++i) {
    result.emplace_back(words[i]);
  }
  LocalFree(words);
  return result;
}

TEST(SplitCommandLine, IsWhatCommandLineToArgvWMakes) {
  for (const CommandLineCase& c : command_line_cases()) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    EXPECT_EQ(system_split(c.line), c.words) << "the table is not what the system makes";
    EXPECT_EQ(base::split_command_line(c.line), system_split(c.line));
  }
}

}  // namespace
}  // namespace quorlin::cli
