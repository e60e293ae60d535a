#include "bridge/route.h"

#include <stdexcept>

namespace quorlin::bridge {

bool takes_as_prefix(const std::string& word) {
  return !word.empty() && (word[0] == '/' || word[0] == '~' || word.rfind("./", 0) == 0 ||
                           word.rfind("../", 0) == 0);
}

std::optional<std::string> wine_option(const std::vector<std::string>& words, std::size_t& at) {
  const std::string& word = words[at];
  if (word.rfind("--wine=", 0) == 0) {
    if (word.size() == 7) {
      throw std::invalid_argument("--wine= needs a Wine prefix after the =");
    }
    return word.substr(7);
  }
  if (word != "--wine") {
    return std::nullopt;
  }
  if (at + 1 < words.size() && takes_as_prefix(words[at + 1])) {
    return words[++at];
  }
  return std::string();
}

}  // namespace quorlin::bridge
