#include "app/caos_colouring.h"

#include "caos/flow_pairs.h"
#include "caos/lexer.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

// How far from the caret a word's partner is looked for, either way: far
// more than a script's lines in view, and a bound however long the text.
constexpr std::size_t kPairReach = 256 * 1024;

using toolkit::TextStyle;

TextStyle style_of(const caos::Token& token) {
  switch (token.kind) {
    case caos::TokenKind::kWord:
      return TextStyle::kWord;
    case caos::TokenKind::kNumber:
      return TextStyle::kNumber;
    case caos::TokenKind::kString:
      return token.closed ? TextStyle::kString : TextStyle::kFlaw;
    case caos::TokenKind::kByteString:
      return TextStyle::kBytes;
    case caos::TokenKind::kComment:
      return TextStyle::kComment;
    case caos::TokenKind::kFlowWord:
      return TextStyle::kKeyword;
  }
  // Reached only by a kind outside the cases above.
  return TextStyle::kPlain;
}

}  // namespace

// Spans are added after those already in the list, with offsets counted from the start of the
// line.
int colour_caos_line(std::string_view line, int state, std::vector<toolkit::StyledSpan>& spans) {
  caos::Lexer lexer(line, state == 1 ? caos::LexState::kInByteString : caos::LexState::kTopLevel);
  while (const std::optional<caos::Token> token = lexer.next()) {
    spans.push_back(toolkit::StyledSpan{{token->begin, token->end}, style_of(*token)});
  }
  return lexer.end_state() == caos::LexState::kInByteString ? 1 : 0;
}

namespace {

// The pair at the caret, looked for in the whole lines within kPairReach.
std::optional<caos::FlowPair> pair_near(const toolkit::Caret& caret) {
  const std::size_t from = caret.offset > kPairReach ? caret.offset - kPairReach : 0;
  std::string text = caret.text_between(from, caret.offset + kPairReach);
  // Whole lines only: a string or a comment never runs past its line's end.
  std::size_t start = 0;
  if (from > 0) {
    const std::size_t first_end = text.find('\n');
    if (first_end == std::string::npos || from + first_end >= caret.line_start) {
      start = caret.line_start - from;
    } else {
      start = first_end + 1;
    }
  }
  const std::size_t last_end = text.rfind('\n');
  if (from + text.size() >= caret.offset + kPairReach && last_end != std::string::npos &&
      from + last_end >= caret.offset) {
    text.resize(last_end);
  }
  std::optional<caos::FlowPair> pair =
      caos::pair_at(std::string_view(text).substr(start), caret.offset - from - start);
  if (pair) {
    for (caos::WordRange* word : {&pair->opening, &pair->closing}) {
      word->begin += from + start;
      word->end += from + start;
    }
  }
  return pair;
}

}  // namespace

void mark_pair_at_caret(toolkit::Sheet& editor, const toolkit::Caret& caret) {
  // Text only when the caret's own line says it may be needed, and then only
  // the lines around it.
  const std::optional<caos::FlowPair> pair =
      caos::at_pair_word(caret.line, caret.offset - caret.line_start) ? pair_near(caret)
                                                                      : std::nullopt;
  std::vector<toolkit::TextRange> marks;
  if (pair) {
    marks = {{pair->opening.begin, pair->opening.end}, {pair->closing.begin, pair->closing.end}};
  }
  toolkit::mark_text(editor, toolkit::MarkKind::kPair, marks);
}

}  // namespace quorlin::app
