/*
 * Cuts the text in one forward pass over the lexer's tokens. split() walks the top level and hands
 * over to event_script() or removal() at their opening word; these pull from the same lexer until
 * their part ends, so split() goes on right behind it. They all read through next(), which fills
 * the comment and string lists on the way and refuses an unclosed string. The parts are kept as
 * byte ranges, so a caller needs the same text to read them.
 */
#include "caos/cos_file.h"

#include <algorithm>

#include "caos/lexer.h"

namespace quorlin::caos {
namespace {

// No classifier number of the game's has more digits than this.
constexpr std::size_t kLongestNumber = 10;

std::string line_of(TextPosition at) { return "line " + std::to_string(at.line); }

// Good for one split() only: it moves file_ out, and the lexer does not go back.
class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text), lexer_(text) {}

  CosFile split() {
    // The start of the top-level text not yet given to the install script. In "aa scrp 1 2 3 4
    // endm bb" the install script gets [0, 3) and [20, 23). A stray endm out here is a plain word
    // of it.
    std::size_t top_from = 0;
    bool install_started = false;
    while (const std::optional<Token> token = next()) {
      if (is(*token, "scrp")) {
        add(file_.install, top_from, token->begin);
        file_.event_scripts.push_back(event_script(*token));
        top_from = file_.event_scripts.back().end;
      } else if (is(*token, "rscr")) {
        add(file_.install, top_from, token->begin);
        file_.removal = removal(*token);
        return std::move(file_);
      } else {
        if (!install_started) {
          file_.install.start = token->begin;
          file_.install.start_at = token->at;
          install_started = true;
        }
        file_.install.has_words = true;
      }
    }
    add(file_.install, top_from, text_.size());
    return std::move(file_);
  }

 private:
  bool is(const Token& token, std::string_view lower) const {
    return token.kind == TokenKind::kFlowWord && same_word(token.in(text_), lower);
  }

  // Skips empty ranges, such as [0, 0) when the file opens with scrp.
  static void add(CosScript& script, std::size_t begin, std::size_t end) {
    if (end > begin) {
      script.stretches.push_back(Stretch{begin, end});
    }
  }

  // After the words that open a script, the rest of their line when it is
  // blank, so that the script's text begins on its own first line.
  std::size_t after_opening(std::size_t at) const {
    std::size_t k = at;
    while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t' || text_[k] == '\r')) {
      ++k;
    }
    // With anything else on the line, even a comment, the text begins right behind the opening
    // words, blanks included.
    return k < text_.size() && text_[k] == '\n' ? k + 1 : at;
  }

  std::string classifier_number(const Token& scrp) {
    const std::optional<Token> token = next();
    const std::string_view word = token ? token->in(text_) : std::string_view();
    // The lexer also calls "-3" and "0.5" numbers, hence the check for digits alone. The length
    // limit counts leading zeros.
    if (!token || token->kind != TokenKind::kNumber ||
        word.find_first_not_of("0123456789") != word.npos || word.size() > kLongestNumber) {
      throw CosFileError(scrp.at,
                         "scrp needs four whole numbers after it (family, genus, species "
                         "and event), as in \"scrp 2 8 53200 12\"");
    }
    // "007" gives index 2 and so "7". "000" has no other digit, so min() falls back to the last
    // index and leaves "0".
    const std::size_t first = std::min(word.find_first_not_of('0'), word.size() - 1);
    return std::string(word.substr(first));
  }

  CosScript event_script(const Token& scrp) {
    CosScript script;
    script.start = scrp.begin;
    script.start_at = scrp.at;
    std::size_t opening_end = scrp.end;
    for (int k = 0; k < 4; ++k) {
      script.classifier += (k == 0 ? "" : " ") + classifier_number(scrp);
      // next() sets last_end_ for the tokens it returns, not for comments, so a comment behind the
      // fourth number stays in the body.
      opening_end = last_end_;
    }
    const std::size_t body = after_opening(opening_end);
    const auto opened = [&] {
      return "the event script " + script.classifier + " that begins at " + line_of(scrp.at);
    };
    while (const std::optional<Token> token = next()) {
      if (is(*token, "endm")) {
        // The body stops before endm while `end` lies past it, so the stretches hold neither scrp
        // nor endm but [start, end) holds both.
        add(script, body, token->begin);
        script.end = token->end;
        return script;
      }
      if (is(*token, "scrp") || is(*token, "rscr")) {
        throw CosFileError(token->at, "\"" + std::string(token->in(text_)) + "\" inside " +
                                          opened() + "; end that script with endm before it");
      }
      script.has_words = true;
    }
    throw CosFileError(scrp.at, opened() + " has no endm; end it with endm");
  }

  CosScript removal(const Token& rscr) {
    CosScript script;
    script.start = rscr.begin;
    script.start_at = rscr.at;
    const std::size_t body = after_opening(rscr.end);
    // The words themselves are not needed, but reading them notes the comments and strings and
    // catches a string left open. A scrp or a second rscr is a plain word here.
    while (next()) {
      script.has_words = true;
    }
    add(script, body, text_.size());
    script.end = text_.size();
    return script;
  }

  // The next word, number, string or byte string, the comments before it
  // noted and passed over; null at the end.
  std::optional<Token> next() {
    while (const std::optional<Token> found = lexer_.next()) {
      const Token& token = *found;
      const Stretch stretch{token.begin, token.end};
      if (token.kind == TokenKind::kComment) {
        file_.comments.push_back(stretch);
        continue;
      }
      if (token.kind == TokenKind::kString || token.kind == TokenKind::kByteString) {
        if (!token.closed) {
          throw CosFileError(token.at, token.kind == TokenKind::kString
                                           ? "a string is not closed on its line (a \" is missing)"
                                           : "a byte string is not closed (a ] is missing)");
        }
        file_.strings.push_back(stretch);
      }
      last_end_ = token.end;
      return found;
    }
    return std::nullopt;
  }

  std::string_view text_;
  Lexer lexer_;
  std::size_t last_end_ = 0;
  CosFile file_;
};

}  // namespace

CosFile split_cos_file(std::string_view text) { return Splitter(text).split(); }

}  // namespace quorlin::caos
