/*
 * Judges a word by its first characters alone, without looking at the disk, so games/wp stays a
 * command word.
 */
#include "bridge/route.h"

namespace quorlin::bridge {

bool takes_as_prefix(const std::string& word) {
  return !word.empty() && (word[0] == '/' || word[0] == '~' || word.rfind("./", 0) == 0 ||
                           word.rfind("../", 0) == 0);
}

}  // namespace quorlin::bridge
