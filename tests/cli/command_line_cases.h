/*
 * Holds one table that two tests walk, so a row added here must hold for both splitters.
 */
#pragma once

// Hard cases of a Windows command line and the words Windows makes of them,
// for the split of our own, and under Wine for CommandLineToArgvW itself.

#include <string>
#include <vector>

namespace quorlin::cli {

// The tests narrow the name character by character for their traces, so it should stay ASCII. The
// first of the words is the program.
struct CommandLineCase {
  const wchar_t* name;
  std::wstring line;
  std::vector<std::wstring> words;
};

inline const std::vector<CommandLineCase>& command_line_cases() {
  // The program's word has its own rule: backslashes there escape nothing. In later words,
  // backslashes before a quote are halved, and an odd one makes the quote literal: three and a
  // quote give one backslash and a quote. Inside quotes, two quotes give a literal one and end the
  // quoting, so "a""b c" splits at the space; a third opens it again.
  static const std::vector<CommandLineCase> cases = {
      {L"words", L"q.exe outs gnam", {L"q.exe", L"outs", L"gnam"}},
      {L"tabs and runs of spaces", L"q.exe a\t \tb   c", {L"q.exe", L"a", L"b", L"c"}},
      {L"spaces at the end make no word", L"q.exe a   ", {L"q.exe", L"a"}},
      {L"no words", L"q.exe", {L"q.exe"}},
      {L"quoted program with spaces",
       L"\"C:\\Program Files\\q.exe\" a",
       {L"C:\\Program Files\\q.exe", L"a"}},
      {L"backslashes in the program stay", L"C:\\q\\\"x\" a", {L"C:\\q\\\"x\"", L"a"}},
      {L"a quoted word with a space", L"q.exe \"outs \\\"hi\\\"\"", {L"q.exe", L"outs \"hi\""}},
      {L"an empty word", L"q.exe \"\" b", {L"q.exe", L"", L"b"}},
      {L"an empty word at the end", L"q.exe a \"\"", {L"q.exe", L"a", L""}},
      {L"escaped quote", L"q.exe outs \\\"hi\\\"", {L"q.exe", L"outs", L"\"hi\""}},
      {L"backslashes before nothing stay", L"q.exe a\\\\b c\\", {L"q.exe", L"a\\\\b", L"c\\"}},
      {L"two backslashes and a quote", L"q.exe \"a\\\\\" b", {L"q.exe", L"a\\", L"b"}},
      {L"three backslashes and a quote", L"q.exe a\\\\\\\"b", {L"q.exe", L"a\\\"b"}},
      {L"four backslashes and a quote", L"q.exe \"a\\\\\\\\\"b c", {L"q.exe", L"a\\\\b", L"c"}},
      {L"two quotes inside quotes", L"q.exe \"a\"\"b c\"", {L"q.exe", L"a\"b", L"c"}},
      {L"three quotes inside quotes", L"q.exe \"a\"\"\"b c\"", {L"q.exe", L"a\"b c"}},
      {L"three quotes outside", L"q.exe \"\"\"a\"\"\" b", {L"q.exe", L"\"a\"", L"b"}},
      {L"a quote embedded in a word", L"q.exe ab\"c d\"e f", {L"q.exe", L"abc de", L"f"}},
      {L"an unclosed quote runs to the end", L"q.exe \"a b", {L"q.exe", L"a b"}},
      {L"characters beyond ASCII",
       L"q.exe caf\u00e9 \"\u65e5 \u672c\"",
       {L"q.exe", L"caf\u00e9", L"\u65e5 \u672c"}},
  };
  return cases;
}

}  // namespace quorlin::cli
