/*
 * Finds the partner of the flow word at an offset. at_pair_word() looks only at the raw characters
 * around the offset, so pair_at() can turn down most offsets without reading the text. Past that
 * check, pair_at() lexes the whole text, collects the words that have a role in a family, and
 * counts depth from the chosen word towards its partner.
 */
#include "caos/flow_pairs.h"

#include <array>
#include <vector>

#include "caos/lexer.h"

namespace quorlin::caos {
namespace {

struct Family {
  std::array<std::string_view, 4> openings;
  std::array<std::string_view, 2> closings;
};

// Slots not filled stay empty views, which is_one_of() must skip, or an empty word would match
// them.
constexpr std::array<Family, 6> kFamilies = {{
    {{"doif"}, {"endi"}},
    {{"reps"}, {"repe"}},
    {{"loop"}, {"untl", "ever"}},
    {{"enum", "esee", "etch", "epas"}, {"next"}},
    {{"scrp"}, {"endm"}},
    {{"subr"}, {"retn"}},
}};

struct Role {
  std::size_t family = 0;
  bool opens = false;
};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  for (const std::string_view candidate : words) {
    if (!candidate.empty() && same_word(word, candidate)) {
      return true;
    }
  }
  return false;
}

std::optional<Role> role_of(std::string_view word) {
  for (std::size_t k = 0; k < kFamilies.size(); ++k) {
    if (is_one_of(word, kFamilies[k].openings)) {
      return Role{k, true};
    }
    if (is_one_of(word, kFamilies[k].closings)) {
      return Role{k, false};
    }
  }
  return std::nullopt;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The run of non-space characters around `offset`, as it stands in the raw
// text, for a cheap first look.
std::string_view word_around(std::string_view text, std::size_t offset) {
  // An offset past the end is taken as the end. Walking back from the offset also finds a word
  // that ends right there.
  std::size_t begin = std::min(offset, text.size());
  while (begin > 0 && !is_space(text[begin - 1])) {
    --begin;
  }
  std::size_t end = std::min(offset, text.size());
  while (end < text.size() && !is_space(text[end])) {
    ++end;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

bool at_pair_word(std::string_view text, std::size_t offset) {
  const std::string_view word = word_around(text, offset);
  return word.size() == 4 && role_of(word).has_value();
}

std::optional<FlowPair> pair_at(std::string_view text, std::size_t offset) {
  if (!at_pair_word(text, offset)) {
    return std::nullopt;
  }
  struct Word {
    WordRange range;
    Role role;
  };
  std::vector<Word> words;
  // Stays empty when the word seen in the raw text lies in a string, byte string or comment, as no
  // flow word token covers it.
  std::optional<std::size_t> at;
  Lexer lexer(text);
  while (const std::optional<Token> token = lexer.next()) {
    if (token->kind != TokenKind::kFlowWord) {
      continue;
    }
    if (const std::optional<Role> role = role_of(token->in(text))) {
      // Both ends count, yet at most one word fits, since something always separates two words.
      if (token->begin <= offset && offset <= token->end) {
        at = words.size();
      }
      words.push_back(Word{{token->begin, token->end}, *role});
    }
  }
  if (!at) {
    return std::nullopt;
  }
  const Role role = words[*at].role;
  int depth = 0;
  const auto step = role.opens ? 1 : -1;
  // The walk goes forward from an opening and back from a closing; the index is signed so that it
  // can pass below 0. The chosen word itself brings the depth to 1. In "doif doif endi endi" the
  // first doif counts 1, 2, 1, 0 and meets the last endi.
  for (auto k = static_cast<std::ptrdiff_t>(*at); k >= 0 && k < std::ssize(words); k += step) {
    const Word& word = words[static_cast<std::size_t>(k)];
    // Only words of the same family count, so a missing endi inside a reps does not keep it from
    // its repe.
    if (word.role.family != role.family) {
      continue;
    }
    depth += word.role.opens == role.opens ? 1 : -1;
    if (depth == 0) {
      return role.opens ? FlowPair{words[*at].range, word.range}
                        : FlowPair{word.range, words[*at].range};
    }
  }
  return std::nullopt;
}

}  // namespace quorlin::caos
