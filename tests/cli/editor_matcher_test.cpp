// The README's problem matchers for VS Code and Vim, run on each form of an
// error with a place that quorlin-inject writes: each must yield the file,
// the line, the column and the game's message. std::regex's ECMAScript
// grammar is JavaScript's, as VS Code's.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "caos/cos_file.h"
#include "cli/cos_messages.h"

namespace quorlin::cli {
namespace {

// Reads the problem matchers out of the README itself, so that the text users copy is what gets
// tested, and runs them on error lines built by the same functions that write the program's
// messages. The regexp and its group numbers come from the tasks.json text, and Vim's errorformat
// is first translated into a regular expression. A table of forms pairs a written line with the
// file, line, column and message it must yield, and the test matches both expressions against each
// pair.
std::string readme() {
  std::ifstream in(QUORLIN_README);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of "key": "..." in the README's tasks.json, unescaped.
std::string json_string(const std::string& text, const std::string& key) {
  // The quotes and colon are part of the search, so a longer key that merely starts with the same
  // word is not found; the first occurrence in the README counts.
  const std::string opening = "\"" + key + "\": \"";
  const std::size_t begin = text.find(opening);
  EXPECT_NE(begin, std::string::npos) << key;
  std::string value;
  for (std::size_t k = begin + opening.size(); k < text.size() && text[k] != '"'; ++k) {
    // A backslash is dropped and the character after it kept, so \\d in the JSON becomes \d in the
    // regexp, and an escaped quote does not end the value. This fits escapes that stand for the
    // character itself, not ones such as \n.
    value += text[k] == '\\' ? text[++k] : text[k];
  }
  return value;
}

std::size_t json_number(const std::string& text, const std::string& key) {
  const std::string opening = "\"" + key + "\": ";
  // The number is a capture group's index in the regexp. stoul stops at the first character that
  // is no digit, so a comma after the number does no harm.
  return std::stoul(text.substr(text.find(opening) + opening.size()));
}

// Vim's errorformat "%f:%l:%c:\ %m" as a regular expression.
std::string errorformat_regex(const std::string& text) {
  const std::string opening = ":set errorformat=";
  const std::size_t begin = text.find(opening) + opening.size();
  const std::string format = text.substr(begin, text.find('\n', begin) - begin);
  std::string regex = "^";
  for (std::size_t k = 0; k < format.size(); ++k) {
    if (format[k] == '%' && k + 1 < format.size()) {
      const char c = format[++k];
      // The file is matched lazily and stops at the first colon that digits, a colon, digits and a
      // colon follow. In C:\mods\a.cos:4:1: the colon of the drive is passed over, as a backslash
      // comes after it.
      regex += c == 'f' ? "(.+?)" : c == 'l' || c == 'c' ? "(\\d+)" : c == 'm' ? "(.*)" : "";
    } else if (format[k] == '\\' && k + 1 < format.size()) {
      regex += format[++k];
    } else {
      regex += format[k];
    }
  }
  return regex + "$";
}

struct Found {
  std::string file, line, column, message;
};

struct Form {
  const char* name;
  std::string written;  // the first line that quorlin-inject writes
  Found expected;
};

std::vector<Form> forms() {
  const std::string file = "scrp 1 2 3 4\n  frob\nendm\nouts \"a\" nope\n";
  const caos::CosFile cos = caos::split_cos_file(file);
  const auto own = caos::cos_requests(file, cos, caos::ScriptForm::kOwnRequests, false);
  const auto tcp = caos::cos_requests(file, cos, caos::ScriptForm::kWithinText, false);
  const auto first_line = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  return {
      {"cos_stand_in",
       first_line(cos_error_text(own[0], file,
                                 "Error: unknown command \"frob\" at line 1, column 3",
                                 "/home/pat/mods/my mod.cos", "\"my mod.cos\"")),
       {"/home/pat/mods/my mod.cos", "2", "3", "Error: unknown command \"frob\""}},
      {"cos_openc2e",
       first_line(cos_error_text(tcp[1], file, "### EXCEPTION: Command not found: cmd nope",
                                 "/m/a.cos", "\"a.cos\"")),
       {"/m/a.cos", "4", "10", "### EXCEPTION: Command not found: cmd nope"}},
      {"cos_no_place",
       first_line(cos_error_text(tcp[1], file, "### EXCEPTION: parameter type mismatch",
                                 "C:\\mods\\a.cos", "\"a.cos\"")),
       {"C:\\mods\\a.cos", "4", "1", "### EXCEPTION: parameter type mismatch"}},
      {"cos_file_refused",
       located("/m/b.cos", {3, 1}, "a string is not closed on its line"),
       {"/m/b.cos", "3", "1", "a string is not closed on its line"}},
      {"command_argument",
       located_error_text(
           kCommandLabel,
           *report::command_error("outv 1\nfrob", "Error: unknown command at line 2, column 1"),
           true),
       {"command", "2", "1", "Error: unknown command"}},
      {"standard_input",
       located_error_text(
           kStandardInputLabel,
           *report::command_error("dbg: nope", "### EXCEPTION: Command not found: cmd dbg: nope"),
           true),
       {"-", "1", "1", "### EXCEPTION: Command not found: cmd dbg: nope"}},
  };
}

TEST(EditorMatchers, FindTheFileLineColumnAndTheGamesMessageInEveryForm) {
  const std::string text = readme();
  const std::regex vscode(json_string(text, "regexp"), std::regex::ECMAScript);
  const std::regex vim(errorformat_regex(text), std::regex::ECMAScript);
  const std::size_t file = json_number(text, "file");
  const std::size_t line = json_number(text, "line");
  const std::size_t column = json_number(text, "column");
  const std::size_t message = json_number(text, "message");
  for (const Form& form : forms()) {
    SCOPED_TRACE(std::string(form.name) + ": " + form.written);
    std::smatch match;
    // Asserted, as the groups below mean nothing after a failed match. The match points into
    // form.written, which lives as long as the loop.
    ASSERT_TRUE(std::regex_match(form.written, match, vscode));
    EXPECT_EQ(match[file], form.expected.file);
    EXPECT_EQ(match[line], form.expected.line);
    EXPECT_EQ(match[column], form.expected.column);
    EXPECT_EQ(match[message], form.expected.message);
    ASSERT_TRUE(std::regex_match(form.written, match, vim));
    // The translated errorformat numbers its groups in order: 1 is the file, 4 the message. Groups
    // 2 and 3 have to be digits for the match, but their values are compared only for the other
    // matcher.
    EXPECT_EQ(match[1], form.expected.file);
    EXPECT_EQ(match[4], form.expected.message);
  }
  // quorlin-inject's own lines are no problems.
  EXPECT_FALSE(std::regex_match(
      std::string(
          "quorlin-inject: sent before it, and taken by the game: the event script 1 2 3 4"),
      vscode));
}

}  // namespace
}  // namespace quorlin::cli
