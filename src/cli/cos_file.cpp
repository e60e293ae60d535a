/*
 * Cuts a script file into install, event and removal scripts in one pass from front to back, and
 * converts between byte offsets and line and column. A lexer hands out words and strings one at a
 * time and notes the comments and strings it passes. The top-level loop looks at words alone, and
 * hands over to a reader for an event script or for the removal script when it meets their opening
 * word. These readers pull from the same lexer, so the loop resumes exactly where they stopped.
 * Scripts are kept as byte ranges of the text, not as copies, so the caller needs the same text to
 * use them.
 */
#include "cli/cos_file.h"

#include <algorithm>

#include "base/ascii.h"

namespace quorlin::cli {
namespace {

// No classifier number of the game's has more digits than this.
constexpr std::size_t kLongestNumber = 10;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// As the engine's lexer: a string, a byte string or a comment may begin
// right after a word, with no space between.
bool ends_word(char c) { return is_space(c) || c == '"' || c == '[' || c == '*'; }

std::string line_of(std::string_view text, std::size_t offset) {
  return "line " + std::to_string(position_at(text, offset).line);
}

// A string or byte string has is_word false, so a quoted "scrp" never compares equal to the
// keyword.
struct Token {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool is_word = false;
};

// Good for one split(): that call moves file_ out. The text is held as a view and must outlive the
// object.
class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  // top_from marks where the top-level text not yet given to the install script begins. In `outv 1
  // scrp 2 8 5 1 endm outv 2` the install script gets two stretches, the text before scrp and the
  // text after endm. Keywords are compared in lower case, so SCRP works too.
  CosFile split() {
    std::size_t top_from = 0;
    bool install_started = false;
    while (const std::optional<Token> token = next()) {
      const std::string word = token->is_word ? base::ascii_lower(spelled(*token)) : std::string();
      if (word == "scrp") {
        add(file_.install, top_from, token->begin);
        file_.event_scripts.push_back(event_script(*token));
        top_from = file_.event_scripts.back().end;
      } else if (word == "rscr") {
        add(file_.install, top_from, token->begin);
        file_.removal = removal(*token);
        // removal() has read to the end of the text, so nothing is left for the loop.
        return std::move(file_);
      } else {
        if (!install_started) {
          // The first word outside the event scripts, so that messages point at a command and not
          // at leading comments.
          file_.install.start = token->begin;
          install_started = true;
        }
        file_.install.has_words = true;
      }
    }
    add(file_.install, top_from, text_.size());
    return std::move(file_);
  }

 private:
  std::string_view spelled(const Token& token) const {
    return text_.substr(token.begin, token.end - token.begin);
  }

  // Empty ranges are dropped, as when the file begins with scrp or two event scripts touch.
  static void add(CosScript& script, std::size_t begin, std::size_t end) {
    if (end > begin) {
      script.stretches.push_back(Stretch{begin, end});
    }
  }

  // After the words that open a script, the rest of their line when it is
  // blank, so that the script's text begins on its own first line.
  std::size_t after_opening(std::size_t at) const {
    // After `scrp 1 2 3 4` with blanks and a line end, this gives the start of the next line. With
    // `scrp 1 2 3 4 outv 1` it gives `at` unchanged, so the body keeps its leading space.
    std::size_t k = at;
    while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t' || text_[k] == '\r')) {
      ++k;
    }
    return k < text_.size() && text_[k] == '\n' ? k + 1 : at;
  }

  // Takes the next token as one number of the classifier; since next() passes over line ends and
  // comments, the four may stand on several lines.
  std::string classifier_number(const Token& scrp) {
    const std::optional<Token> token = next();
    const std::string_view word = token ? spelled(*token) : std::string_view();
    if (!token || !token->is_word || word.find_first_not_of("0123456789") != word.npos ||
        word.size() > kLongestNumber) {
      throw CosFileError(line_of(text_, scrp.begin) +
                         ": scrp needs four whole numbers after it (family, genus, species "
                         "and event), as in \"scrp 2 8 53200 12\"");
    }
    // Leading zeros go, but the last digit stays: "007" becomes "7" and "000" becomes "0". In the
    // second case find_first_not_of gives npos, and std::min picks the last index.
    const std::size_t first = std::min(word.find_first_not_of('0'), word.size() - 1);
    return std::string(word.substr(first));
  }

  CosScript event_script(const Token& scrp) {
    CosScript script;
    script.start = scrp.begin;
    for (int k = 0; k < 4; ++k) {
      script.classifier += (k == 0 ? "" : " ") + classifier_number(scrp);
    }
    // classifier_number() returns no position, so the end of the fourth number is taken from
    // last_end_.
    const std::size_t body = after_opening(last_end_);
    const std::string opened =
        "the event script " + script.classifier + " that begins at " + line_of(text_, scrp.begin);
    while (const std::optional<Token> token = next()) {
      const std::string word = token->is_word ? base::ascii_lower(spelled(*token)) : std::string();
      if (word == "endm") {
        // The body stops before endm while script.end lies past it, so either form of the script
        // can be built later.
        add(script, body, token->begin);
        script.end = token->end;
        return script;
      }
      // A forgotten endm shows up here, at the next script's opening word, rather than as a script
      // that swallows its neighbour.
      if (word == "scrp" || word == "rscr") {
        throw CosFileError(line_of(text_, token->begin) + ": \"" + std::string(spelled(*token)) +
                           "\" inside " + opened + "; end that script with endm before it");
      }
      script.has_words = true;
    }
    throw CosFileError(line_of(text_, scrp.begin) + ": " + opened +
                       " has no endm; end it with endm");
  }

  CosScript removal(const Token& rscr) {
    CosScript script;
    script.start = rscr.begin;
    const std::size_t body = after_opening(rscr.end);
    // Read to the end although the boundaries are known: this records the comments and strings and
    // throws for an unclosed one. A further scrp or rscr is an ordinary word here.
    while (next()) {
      script.has_words = true;
    }
    add(script, body, text_.size());
    script.end = text_.size();
    return script;
  }

  // The next word, string or byte string, the comments and spaces before
  // it passed over; nothing at the end.
  std::optional<Token> next() {
    for (;;) {
      while (at_ < text_.size() && is_space(text_[at_])) {
        ++at_;
      }
      if (at_ >= text_.size()) {
        return std::nullopt;
      }
      const std::size_t begin = at_;
      const char c = text_[at_];
      if (c == '*') {
        // The line feed is not part of the comment, so lines stay apart when comments are left
        // out. A comment on the last line may have no line feed, and then runs to the end of the
        // text.
        at_ = std::min(text_.find('\n', at_), text_.size());
        file_.comments.push_back(Stretch{begin, at_});
        continue;
      }
      if (c == '"') {
        string_literal();
      } else if (c == '[') {
        byte_string();
      } else {
        // The first character is none of those that end a word, so at least one is taken and a
        // word is never empty.
        while (at_ < text_.size() && !ends_word(text_[at_])) {
          ++at_;
        }
        last_end_ = at_;
        return Token{begin, at_, true};
      }
      file_.strings.push_back(Stretch{begin, at_});
      last_end_ = at_;
      return Token{begin, at_, false};
    }
  }

  void string_literal() {
    const std::size_t begin = at_++;
    while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n') {
      // A backslash takes the next character with it, so \" does not close the string. Before a
      // line feed it counts alone, so the loop still stops at the line's end.
      at_ += text_[at_] == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] != '\n'
                 ? std::size_t{2}
                 : std::size_t{1};
    }
    if (at_ >= text_.size() || text_[at_] != '"') {
      throw CosFileError(line_of(text_, begin) +
                         ": a string is not closed on its line (a \" is missing)");
    }
    ++at_;
  }

  // Has no escapes and may run over several lines: the first ] closes it.
  void byte_string() {
    const std::size_t begin = at_;
    at_ = text_.find(']', at_);
    if (at_ == std::string_view::npos) {
      throw CosFileError(line_of(text_, begin) + ": a byte string is not closed (a ] is missing)");
    }
    ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t last_end_ = 0;
  CosFile file_;
};

}  // namespace

CosFile split_cos_file(std::string_view text) { return Splitter(text).split(); }

TextPosition position_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return TextPosition{static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1,
                      static_cast<int>(offset - line_start) + 1};
}

std::size_t offset_of(std::string_view text, TextPosition position) {
  std::size_t line_start = 0;
  for (int line = 1; line < position.line; ++line) {
    const std::size_t end = text.find('\n', line_start);
    if (end == std::string_view::npos) {
      return text.size();
    }
    line_start = end + 1;
  }
  const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
  const std::size_t column = position.column > 0 ? static_cast<std::size_t>(position.column) : 1;
  return std::min(line_start + column - 1, line_end);
}

}  // namespace quorlin::cli
