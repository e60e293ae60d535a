#include "app/caos_colouring.h"

#include "caos/flow_pairs.h"
#include "caos/lexer.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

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
  return TextStyle::kPlain;
}

}  // namespace

int colour_caos_line(std::string_view line, int state, std::vector<toolkit::StyledSpan>& spans) {
  caos::Lexer lexer(line, state == 1 ? caos::LexState::kInByteString : caos::LexState::kTopLevel);
  while (const std::optional<caos::Token> token = lexer.next()) {
    spans.push_back(toolkit::StyledSpan{{token->begin, token->end}, style_of(*token)});
  }
  return lexer.end_state() == caos::LexState::kInByteString ? 1 : 0;
}

void mark_pair_at_caret(toolkit::Sheet& editor, const toolkit::Caret& caret) {
  // The whole text only when the caret's own line says it may be needed.
  const std::optional<caos::FlowPair> pair =
      caos::at_pair_word(caret.line, caret.offset - caret.line_start)
          ? caos::pair_at(caret.whole_text(), caret.offset)
          : std::nullopt;
  std::vector<toolkit::TextRange> marks;
  if (pair) {
    marks = {{pair->opening.begin, pair->opening.end}, {pair->closing.begin, pair->closing.end}};
  }
  toolkit::mark_text(editor, toolkit::MarkKind::kPair, marks);
}

}  // namespace quorlin::app
