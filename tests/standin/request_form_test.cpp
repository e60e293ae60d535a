/*
 * Checks how `request_form` sorts a request by its first line into plain, execute or script, and
 * how it splits off the rest. A recognised first line is taken out of the body, and for a script
 * its four numbers are returned apart. Whatever doesn't match exactly stays plain, with the
 * request untouched as its body.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "standin/server.h"

namespace quorlin::standin {
namespace {

struct FormCase {
  const char* name;
  std::string request;
  RequestForm::Kind kind;
  std::string body;
  // Four numbers with single spaces for a script, and empty for the other kinds.
  std::string script;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class RequestForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(RequestForms, AreToldByTheirFirstLine) {
  const RequestForm form = request_form(GetParam().request);
  EXPECT_EQ(form.kind, GetParam().kind);
  EXPECT_EQ(form.body, GetParam().body);
  EXPECT_EQ(form.script, GetParam().script);
}

// "execute" counts only with a line end after it, and a carriage return before that is dropped
// too. Script numbers are written anew without leading zeros, so "02 8 053200 0" becomes "2 8
// 53200 0" and both spellings name the same script. With three numbers, or a word among them, the
// line is left in the body.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestForms,
    ::testing::Values(
        FormCase{"plain", "outv 1", RequestForm::kPlain, "outv 1", ""},
        FormCase{"execute", "execute\nouts \"x\"", RequestForm::kExecute, "outs \"x\"", ""},
        FormCase{"execute_crlf", "execute\r\nouts \"x\"", RequestForm::kExecute, "outs \"x\"", ""},
        FormCase{"execute_alone_is_plain", "execute", RequestForm::kPlain, "execute", ""},
        FormCase{"script", "scrp 2 8 53200 12\nouts \"y\"", RequestForm::kScript, "outs \"y\"",
                 "2 8 53200 12"},
        FormCase{"script_numbers_without_leading_zeros", "scrp 02 8 053200 0\nouts \"y\"",
                 RequestForm::kScript, "outs \"y\"", "2 8 53200 0"},
        FormCase{"script_of_three_numbers", "scrp 2 8 53200\nouts \"y\"", RequestForm::kPlain,
                 "scrp 2 8 53200\nouts \"y\"", ""},
        FormCase{"script_with_a_word", "scrp 2 8 x 12\nouts \"y\"", RequestForm::kPlain,
                 "scrp 2 8 x 12\nouts \"y\"", ""},
        FormCase{"later_execute_is_plain", "outv 1\nexecute", RequestForm::kPlain,
                 "outv 1\nexecute", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quorlin::standin
