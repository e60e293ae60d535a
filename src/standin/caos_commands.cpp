/*
 * Holds the table of CAOS words and everything made from it. The parser finds a word's operation
 * and operands here through find_caos_word, and three functions render the same rows as plain
 * text, roff and Markdown, each with a closing note in its own notation. A word added to the table
 * therefore appears in all the lists at once, but a new operation also needs handling where
 * commands are run.
 */
#include "standin/caos_commands.h"

#include <algorithm>

namespace quorlin::standin {
namespace {

// Names are in lower case because find_caos_word compares them with a lowered word. The order of
// the rows is the order in the lists. The texts in `does` have no full stop, as the man page adds
// one.
constexpr CaosWord kWords[] = {
    {"outs", Op::kOuts, Takes::kString, false, "\"text\"", "prints the text", "outs \"hello\"",
     "hello"},
    {"outv", Op::kOutv, Takes::kValue, false, "VALUE", "prints the value", "outv 2.5", "2.500000"},
    {"setv", Op::kSetv, Takes::kVariableAndValue, false, "VARIABLE VALUE",
     "sets the variable to the value", "setv va00 6 mulv va00 7 outv va00", "42"},
    {"addv", Op::kAddv, Takes::kVariableAndValue, false, "VARIABLE VALUE",
     "adds the value to the variable", "setv va01 6 addv va01 2 outv va01", "8"},
    {"subv", Op::kSubv, Takes::kVariableAndValue, false, "VARIABLE VALUE",
     "subtracts the value from the variable", "setv va02 6 subv va02 2.5 outv va02", "3.500000"},
    {"mulv", Op::kMulv, Takes::kVariableAndValue, false, "VARIABLE VALUE",
     "multiplies the variable by the value",
     "setv game \"eggs\" 3 mulv game \"eggs\" 4 outv game "
     "\"eggs\"",
     "12"},
    {"divv", Op::kDivv, Takes::kVariableAndValue, false, "VARIABLE VALUE",
     "divides the variable by the value", "setv va03 7 divv va03 2 outv va03", "3"},
    {"modv", Op::kModv, Takes::kVariableAndValue, false, "VARIABLE VALUE",
     "leaves the remainder of the variable divided by the value",
     "setv va04 7 modv va04 2 outv "
     "va04",
     "1"},
    {"delg", Op::kDelg, Takes::kString, false, "\"name\"", "forgets the game variable of that name",
     "setv game \"g\" 5 delg \"g\" outv game \"g\"", "0"},
    {"scrx", Op::kScrx, Takes::kScript, false, "F G S E", "removes the event script F G S E",
     "scrx 2 8 53200 12 outv sorq 2 8 53200 12", "0"},
    {"sorq", Op::kSorq, Takes::kScript, true, "F G S E",
     "as a value, 1 if that event script is installed, else 0", "outv sorq 2 8 53200 12", "0"},
};

// The three notes say the same in three notations, so a change to one belongs in the others too.
constexpr std::string_view kTextNote =
    "VARIABLE is va00 to va99, or game \"name\"; VALUE is a number (7, 2.5), a\n"
    "variable, or sorq. A * begins a comment to the end of its line.\n";
constexpr std::string_view kRoffNote =
    ".PP\nA \\fIvariable\\fP is \\fBva00\\fP to \\fBva99\\fP, or \\fBgame\\fP "
    "\\(dq\\fIname\\fP\\(dq;\na \\fIvalue\\fP is a number (7, 2.5), a variable, or \\fBsorq\\fP.\n"
    "A \\fB*\\fP begins a comment to the end of its line.\n";
constexpr std::string_view kMarkdownNote =
    "`VARIABLE` is `va00` to `va99`, or `game \"name\"`; `VALUE` is a number (`7`,\n"
    "`2.5`), a variable, or `sorq`. A `*` begins a comment to the end of its line.\n";

std::string form_of(const CaosWord& word) {
  return std::string(word.name) + " " + std::string(word.arguments);
}

// roff takes a backslash and a leading hyphen as its own.
std::string roff_escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c == '\\' ? "\\e" : c == '-' ? "\\-" : std::string(1, c);
  }
  return escaped;
}

// Arguments in italics, a word of several capitals in lower case as man
// pages have them, and the quotes as quotes.
std::string roff_arguments(std::string_view arguments) {
  std::string result;
  std::size_t at = 0;
  // The last piece has no space behind it, so `end` becomes the size and `at` one more, which ends
  // the loop. "VARIABLE VALUE", 14 characters, gives pieces at 0 and 9, then stops at 15.
  while (at <= arguments.size()) {
    const std::size_t end = std::min(arguments.find(' ', at), arguments.size());
    std::string piece(arguments.substr(at, end - at));
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    const bool quoted = piece.size() >= 2 && piece.front() == '"' && piece.back() == '"';
    if (quoted) {
      // The quotes come off here and return as \(dq outside the italics, so only the name between
      // them is slanted.
      piece = piece.substr(1, piece.size() - 2);
    } else if (piece.size() > 1) {
      std::transform(piece.begin(), piece.end(), piece.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    }
    result +=
        (result.empty() ? "" : " ") + (quoted ? "\\(dq\\fI" + roff_escaped(piece) + "\\fP\\(dq"
                                              : "\\fI" + roff_escaped(piece) + "\\fP");
    at = end + 1;
  }
  return result;
}

}  // namespace

// The span points into a table that lasts as long as the program, as do the pointers from
// find_caos_word.
std::span<const CaosWord> caos_words() { return kWords; }

const CaosWord* find_caos_word(std::string_view lowered, bool as_value) {
  for (const CaosWord& word : kWords) {
    // Name and kind must both match: sorq is found as a value but not as a command, and outv the
    // other way round.
    if (word.name == lowered && word.is_value == as_value) {
      return &word;
    }
  }
  return nullptr;
}

std::string caos_words_text() {
  // The first pass finds the widest form, so the padding below cannot drop under two spaces. "setv
  // VARIABLE VALUE" is 19 wide, so "outv VALUE", at 10, gets 11 spaces.
  std::size_t width = 0;
  for (const CaosWord& word : kWords) {
    width = std::max(width, form_of(word).size());
  }
  std::string text;
  for (const CaosWord& word : kWords) {
    const std::string form = form_of(word);
    text += "  " + form + std::string(width + 2 - form.size(), ' ') + std::string(word.does) + "\n";
  }
  return text + "\n" + std::string(kTextNote);
}

std::string caos_words_roff() {
  std::string roff;
  for (const CaosWord& word : kWords) {
    // .TP takes the next line as the tag and what follows as its indented text, so the line break
    // between the two is part of the layout.
    roff += ".TP\n\\fB" + std::string(word.name) + "\\fP " + roff_arguments(word.arguments) + "\n" +
            roff_escaped(word.does) + ".\n";
  }
  return roff + std::string(kRoffNote);
}

std::string caos_words_markdown() {
  std::string table = "| command | what it does | for example | reply |\n|---|---|---|---|\n";
  for (const CaosWord& word : kWords) {
    // The cells go in unescaped, so a | or a backtick in a row's texts would break the Markdown
    // table.
    table += "| `" + form_of(word) + "` | " + std::string(word.does) + " | `" +
             std::string(word.example) + "` | `" + std::string(word.reply) + "` |\n";
  }
  return table + "\n" + std::string(kMarkdownNote);
}

}  // namespace quorlin::standin
