/*
 * Splits the process's own UTF-16 command line and converts each word after the first to UTF-8;
 * argc and argv are ignored.
 */
#include <windows.h>

#include "app/command_words.h"
#include "base/command_line.h"
#include "base/utf8_win.h"

namespace quorlin::app {

std::vector<std::string> command_words(int, char**) {
  const std::vector<std::wstring> wide = base::split_command_line(GetCommandLineW());
  std::vector<std::string> words;
  for (std::size_t i = 1; i < wide.size(); ++i) {
    words.push_back(base::utf8_of_wide(wide[i]));
  }
  return words;
}

}  // namespace quorlin::app
