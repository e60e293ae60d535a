#include "caos/cos_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "caos/cos_requests.h"

namespace quorlin::caos {
namespace {

using ::testing::HasSubstr;

// A request as a line: its name, then its text.
std::vector<std::string> shown(const std::vector<CosPart>& requests) {
  std::vector<std::string> result;
  for (const CosPart& request : requests) {
    result.push_back(request.name + ": " + request.text);
  }
  return result;
}

// One file and its requests in sending order: event scripts come first, wherever they stand in the
// file, and the install script last.
struct FileCase {
  const char* name;
  std::string file;
  std::vector<std::string> install;  // on shared memory
  std::vector<std::string> removal;
  std::vector<std::string> tcp_install;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class CosFiles : public ::testing::TestWithParam<FileCase> {};

// The same split serves both forms. kOwnRequests puts "execute" or a rebuilt scrp line on top and
// leaves endm out; kWithinText keeps the file's own wording from scrp to endm but drops comments.
TEST_P(CosFiles, AreCutIntoTheRequestsOfEachForm) {
  const std::string& text = GetParam().file;
  const CosFile file = split_cos_file(text);
  EXPECT_EQ(shown(cos_requests(text, file, ScriptForm::kOwnRequests, false)), GetParam().install);
  EXPECT_EQ(shown(cos_requests(text, file, ScriptForm::kWithinText, false)),
            GetParam().tcp_install);
  // Removal requests are asked for just when the split found an rscr part. Without one, the row
  // must list none, so that a removal script that goes unnoticed fails here.
  if (file.removal) {
    EXPECT_EQ(shown(cos_requests(text, file, ScriptForm::kOwnRequests, true)), GetParam().removal);
  } else {
    EXPECT_TRUE(GetParam().removal.empty());
  }
}

// The install script is what remains outside the event scripts, joined in file order: in the
// second of the two-script rows, "outs \"i\"" before the scrp and "outs \"j\"" after its endm
// become one request. A remainder of blank lines or comments makes no request. Script numbers are
// normalised in names and rebuilt headers, so "02" becomes "2", while kWithinText still sends
// "02". The names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CosFiles,
    ::testing::Values(
        FileCase{"only_an_install_script",
                 "setv va00 1\nouts \"hi\"\n",
                 {"the install script: execute\nsetv va00 1\nouts \"hi\"\n"},
                 {},
                 {"the install script: setv va00 1\nouts \"hi\"\n"}},
        FileCase{"boundaries_in_strings_and_comments_are_not_boundaries",
                 "* endm scrp rscr\nouts \"endm rscr\" [scrp]\nscrp 1 2 3 4\n"
                 "outs \"endm\" * endm\nendm\n",
                 {"the event script 1 2 3 4: scrp 1 2 3 4\nouts \"endm\" * endm\n",
                  "the install script: execute\n* endm scrp rscr\nouts \"endm rscr\" [scrp]\n\n"},
                 {},
                 {"the event script 1 2 3 4: scrp 1 2 3 4\nouts \"endm\" \nendm",
                  "the install script: \nouts \"endm rscr\" [scrp]\n\n"}},
        FileCase{"two_event_scripts_around_the_install_script",
                 "SCRP 2 8 53200 1\n outs \"a\"\nENDM\nouts \"i\"\nscrp 02 8 53200 9 outs \"b\" "
                 "endm outs \"j\"",
                 {"the event script 2 8 53200 1: scrp 2 8 53200 1\n outs \"a\"\n",
                  "the event script 2 8 53200 9: scrp 2 8 53200 9\n outs \"b\" ",
                  "the install script: execute\n\nouts \"i\"\n outs \"j\""},
                 {},
                 {"the event script 2 8 53200 1: SCRP 2 8 53200 1\n outs \"a\"\nENDM",
                  "the event script 2 8 53200 9: scrp 02 8 53200 9 outs \"b\" endm",
                  "the install script: \nouts \"i\"\n outs \"j\""}},
        FileCase{"only_event_scripts",
                 "scrp 2 8 53200 12\nouts \"e\"\nendm\n",
                 {"the event script 2 8 53200 12: scrp 2 8 53200 12\nouts \"e\"\n"},
                 {},
                 {"the event script 2 8 53200 12: scrp 2 8 53200 12\nouts \"e\"\nendm"}},
        FileCase{"a_removal_script",
                 "setv game \"g\" 1\nrscr\ndelg \"g\"\n",
                 {"the install script: execute\nsetv game \"g\" 1\n"},
                 {"the removal script: execute\ndelg \"g\"\n"},
                 {"the install script: setv game \"g\" 1\n"}},
        FileCase{"crlf_line_ends",
                 "scrp 1 2 3 4\r\nouts \"a\"\r\nendm\r\nouts \"b\"\r\nrscr\r\nouts \"c\"\r\n",
                 {"the event script 1 2 3 4: scrp 1 2 3 4\nouts \"a\"\r\n",
                  "the install script: execute\n\r\nouts \"b\"\r\n"},
                 {"the removal script: execute\nouts \"c\"\r\n"},
                 {"the event script 1 2 3 4: scrp 1 2 3 4\r\nouts \"a\"\r\nendm",
                  "the install script: \r\nouts \"b\"\r\n"}},
        FileCase{"only_comments", "* nothing\n\n", {}, {}, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The error is compared whole, so a change to the wording of a message has to be made here too.
struct BadCase {
  const char* name;
  std::string file;
  std::string error;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadCosFiles : public ::testing::TestWithParam<BadCase> {};

// The explicit failure is needed because a split that accepts the file would otherwise pass
// without reaching a check.
TEST_P(BadCosFiles, AreRefusedWithTheirLine) {
  try {
    split_cos_file(GetParam().file);
    ADD_FAILURE() << "no error";
  } catch (const CosFileError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCosFiles,
    ::testing::Values(
        BadCase{"unterminated_scrp", "outs \"a\"\n\nscrp 2 8 53200 12\nouts \"b\"\n",
                "line 3: the event script 2 8 53200 12 that begins at line 3 has no endm; end "
                "it with endm"},
        BadCase{"endm_only_in_a_comment", "scrp 1 2 3 4\nouts \"b\" * endm\n",
                "line 1: the event script 1 2 3 4 that begins at line 1 has no endm; end it "
                "with endm"},
        BadCase{"scrp_inside_a_script", "scrp 1 2 3 4\nouts \"b\"\nscrp 1 2 3 5\nendm\n",
                "line 3: \"scrp\" inside the event script 1 2 3 4 that begins at line 1; end "
                "that script with endm before it"},
        BadCase{"rscr_inside_a_script", "scrp 1 2 3 4\nRSCR\nendm\n",
                "line 2: \"RSCR\" inside the event script 1 2 3 4 that begins at line 1; end "
                "that script with endm before it"},
        BadCase{"scrp_with_three_numbers", "\nscrp 1 2 3\nendm",
                "line 2: scrp needs four whole numbers after it (family, genus, species and "
                "event), as in \"scrp 2 8 53200 12\""},
        BadCase{"scrp_with_a_negative_number", "scrp 1 2 -3 4\nendm",
                "line 1: scrp needs four whole numbers after it (family, genus, species and "
                "event), as in \"scrp 2 8 53200 12\""},
        BadCase{"a_string_across_lines", "outs \"a\nb\"\n",
                "line 1: a string is not closed on its line (a \" is missing)"},
        BadCase{"an_unclosed_byte_string", "outs \"a\"\nouts [1 2\n",
                "line 2: a byte string is not closed (a ] is missing)"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Where each part begins as the file has it: a comment that the part
// carries counts, the lines that only end the part before it do not.
TEST(CosRequests, APartBeginsAtItsFirstWordOrTheCommentBeforeIt) {
  const std::string text = "* a mod\n\nscrp 1 2 3 4\n  outv 1\nendm\n\n  outv 2\nrscr\n  outv 3\n";
  const CosFile file = split_cos_file(text);
  for (const ScriptForm form : {ScriptForm::kOwnRequests, ScriptForm::kWithinText}) {
    std::vector<int> lines;
    for (const bool removal : {false, true}) {
      for (const CosPart& request : cos_requests(text, file, form, removal)) {
        lines.push_back(base::position_at(text, first_offset(request, text)).line);
      }
    }
    EXPECT_EQ(lines, (std::vector<int>{3, form == ScriptForm::kOwnRequests ? 1 : 7, 8}));
  }
}

TEST(CosTcp, AnRscrAtALinesEndInsideThePartIsRefused) {
  // Here rscr is inside a byte string, so it is no boundary between parts, yet it still ends a
  // line of the text to be sent.
  const std::string text = "outs \"a\"\n[rscr\n]\n";
  EXPECT_THROW(cos_requests(text, split_cos_file(text), ScriptForm::kWithinText, false),
               CosFileError);
  // The same word in a comment does no harm, since the comment is dropped first; the space before
  // it and the line end stay.
  const std::string in_a_comment = "outs \"a\" * rscr\nouts \"b\"\n";
  EXPECT_EQ(shown(cos_requests(in_a_comment, split_cos_file(in_a_comment), ScriptForm::kWithinText,
                               false)),
            std::vector<std::string>{"the install script: outs \"a\" \nouts \"b\"\n"});
}

}  // namespace
}  // namespace quorlin::caos
