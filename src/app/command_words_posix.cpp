/*
 * Copies the words after argv[0]; argc must be at least 1.
 */
#include "app/command_words.h"

namespace quorlin::app {

std::vector<std::string> command_words(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace quorlin::app
