/*
 * Turns an error reply into an offset in the script that was sent. error_place() first looks for a
 * line number in the reply through place_in_reply(), and only without one does it take the words
 * the reply names and search the script's tokens for them. A place given by line is cut out of the
 * message, while a reply that names words is kept whole apart from its line ends.
 */
#include "caos/error_place.h"

#include <charconv>
#include <vector>

#include "base/ascii.h"
#include "caos/lexer.h"

namespace quorlin::caos {
namespace {

// Moves `at` past the number only on success. Zero, a negative number and one too large for an int
// all count as no number.
std::optional<int> number_at(std::string_view text, std::size_t& at) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc() || value < 1) {
    return std::nullopt;
  }
  at = static_cast<std::size_t>(end - text.data());
  return value;
}

// The words that openc2e names after "Command not found: cmd " (or
// "expr "): "frob", or "dbg: nope" for a command of two words.
std::vector<std::string> named_words(std::string_view reply) {
  constexpr std::string_view kNotFound = "Command not found: ";
  const std::size_t found = reply.find(kNotFound);
  if (found == std::string_view::npos) {
    return {};
  }
  std::string_view rest = reply.substr(found + kNotFound.size());
  for (const std::string_view kind : {"cmd ", "expr "}) {
    if (rest.substr(0, kind.size()) == kind) {
      rest.remove_prefix(kind.size());
    }
  }
  std::vector<std::string> words;
  for (const Token& token : lex(rest).tokens) {
    words.push_back(base::ascii_lower(token.in(rest)));
  }
  // More than two tokens are not taken for a command's name, and the empty list tells
  // error_place() to give up.
  return words.size() <= 2 ? words : std::vector<std::string>();
}

// `words` must not be empty: no words would match at once and read tokens[0] even in a script
// without tokens. error_place() checks this first.
std::optional<std::size_t> offset_of_words(std::string_view script,
                                           const std::vector<std::string>& words) {
  std::vector<Token> tokens;
  for (const Token& token : lex(script).tokens) {
    // With comments gone, two words with a comment between them still stand side by side.
    if (token.kind != TokenKind::kComment) {
      tokens.push_back(token);
    }
  }
  for (std::size_t k = 0; k + words.size() <= tokens.size(); ++k) {
    bool same = true;
    for (std::size_t w = 0; w < words.size() && same; ++w) {
      const Token& token = tokens[k + w];
      same = token.kind != TokenKind::kString && token.kind != TokenKind::kByteString &&
             base::ascii_lower(token.in(script)) == words[w];
    }
    if (same) {
      return tokens[k].begin;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view without_line_ends(std::string_view reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) {
    reply.remove_suffix(1);
  }
  return reply;
}

std::optional<PlaceInReply> place_in_reply(std::string_view reply) {
  constexpr std::string_view kLine = "line ";
  // Searches from the back, and goes on to an earlier "line " when no number follows. A match at 0
  // ends the search, as at - 1 would wrap around.
  for (std::size_t at = reply.rfind(kLine); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : reply.rfind(kLine, at - 1)) {
    std::size_t end = at + kLine.size();
    const std::optional<int> line = number_at(reply, end);
    if (!line) {
      continue;
    }
    PlaceInReply place;
    place.position.line = *line;
    constexpr std::string_view kColumn = ", column ";
    if (reply.substr(end, kColumn.size()) == kColumn) {
      std::size_t column_end = end + kColumn.size();
      if (const std::optional<int> column = number_at(reply, column_end)) {
        place.position.column = *column;
        place.has_column = true;
        end = column_end;
      }
    }
    constexpr std::string_view kAt = " at ";
    place.begin =
        at >= kAt.size() && reply.substr(at - kAt.size(), kAt.size()) == kAt ? at - kAt.size() : at;
    place.end = end;
    return place;
  }
  return std::nullopt;
}

std::optional<ErrorPlace> error_place(std::string_view script, std::string_view reply) {
  // Done first so that the message has no line ends left once a place at its end is cut out.
  reply = without_line_ends(reply);
  if (const std::optional<PlaceInReply> place = place_in_reply(reply)) {
    std::string message(reply);
    message.erase(place->begin, place->end - place->begin);
    // Without a column the place is only as good as its line, so `exact` follows has_column.
    return ErrorPlace{base::offset_of(script, place->position), place->has_column,
                      std::move(message)};
  }
  const std::vector<std::string> words = named_words(reply);
  if (words.empty()) {
    return std::nullopt;
  }
  if (const std::optional<std::size_t> offset = offset_of_words(script, words)) {
    return ErrorPlace{*offset, true, std::string(reply)};
  }
  return std::nullopt;
}

}  // namespace quorlin::caos
