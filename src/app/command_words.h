#pragma once

// The words of the program's command line after its name, in UTF-8 on
// Windows (read from the UTF-16 command line, never through the ANSI code
// page, so that any file name arrives whole), as given elsewhere.

#include <string>
#include <vector>

namespace quorlin::app {

std::vector<std::string> command_words(int argc, char** argv);

}  // namespace quorlin::app
