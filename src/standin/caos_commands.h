#pragma once

// The stand-in's CAOS in one table: the parser dispatches from it, and the
// help, the man page and the README list the words from it.

#include <span>
#include <string>
#include <string_view>

namespace quorlin::standin {

enum class Op { kOuts, kOutv, kSetv, kAddv, kSubv, kMulv, kDivv, kModv, kDelg, kScrx, kSorq };

// What follows the word.
enum class Takes { kString, kValue, kVariableAndValue, kScript };

struct CaosWord {
  std::string_view name;
  Op op;
  Takes takes;
  bool is_value;               // it gives a value (sorq) instead of being a command
  std::string_view arguments;  // as the lists show them
  std::string_view does;
  std::string_view example;  // a request that shows it, run on its own
  std::string_view reply;    // what the stand-in answers to that request
};

std::span<const CaosWord> caos_words();

// The word `lowered` as a command, or as a value; nullptr if none.
const CaosWord* find_caos_word(std::string_view lowered, bool as_value);

// The lists: for the help, as roff for the man page, and as Markdown.
std::string caos_words_text();
std::string caos_words_roff();
std::string caos_words_markdown();

}  // namespace quorlin::standin
