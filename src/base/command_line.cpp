/*
 * Walks the line once, first taking the program name by its simpler rules, then building the other
 * words a character at a time. The backslash count and the quote state carry over from one
 * character to the next.
 */
#include "base/command_line.h"

namespace quorlin::base {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::size_t at = 0;
  std::wstring program;
  if (at < line.size() && line[at] == L'"') {
    ++at;
    while (at < line.size() && line[at] != L'"') {
      program += line[at++];
    }
    at += at < line.size() ? 1U : 0U;
  } else {
    while (at < line.size() && !is_blank(line[at])) {
      program += line[at++];
    }
  }
  // Pushed even when empty, so the result has at least one word.
  words.push_back(std::move(program));
  while (at < line.size() && is_blank(line[at])) {
    ++at;
  }
  if (at == line.size()) {
    return words;
  }
  std::wstring word;
  // 0 outside a quoted stretch, 1 inside; 2 only while a run of quotes is counted.
  int quotes = 0;
  std::size_t backslashes = 0;
  while (at < line.size()) {
    const wchar_t c = line[at];
    if (is_blank(c) && quotes == 0) {
      words.push_back(std::move(word));
      word.clear();
      backslashes = 0;
      while (at < line.size() && is_blank(line[at])) {
        ++at;
      }
      if (at == line.size()) {
        return words;
      }
      continue;
    }
    if (c == L'\\') {
      // Added at once and counted; if a quote follows, the surplus is erased again.
      word += c;
      ++backslashes;
      ++at;
      continue;
    }
    if (c != L'"') {
      word += c;
      backslashes = 0;
      ++at;
      continue;
    }
    // The backslashes before a quote are halved; an odd one out makes it a
    // quote of the word's own.
    word.erase(word.size() - (backslashes + 1) / 2);
    // Three backslashes and a quote: two are erased, one stays, and the odd count adds a quote.
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    ++at;
    if (escaped) {
      word += L'"';
      continue;
    }
    ++quotes;
    while (at < line.size() && line[at] == L'"') {
      // In "a""b" the pair after a brings the count from 1 to 3, which gives a"b.
      if (++quotes == 3) {
        word += L'"';
        quotes = 0;
      }
      ++at;
    }
    if (quotes == 2) {
      quotes = 0;
    }
  }
  words.push_back(std::move(word));
  return words;
}

}  // namespace quorlin::base
