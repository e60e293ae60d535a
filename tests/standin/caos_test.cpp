/*
 * Feeds CAOS text to a `CaosMachine` and compares the whole reply, byte for byte. One table of
 * cases runs each request on a machine of its own, which shows parsing, arithmetic and error texts
 * without leftovers from other cases. The tests after it keep one machine over several calls, to
 * show what lasts between requests: variables, installed scripts, and nothing at all from a
 * request that didn't parse. Errors come back as reply text that starts with "Error:" and gives a
 * line and column, both counted from 1.
 */
#include "standin/caos.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorlin::standin {
namespace {

struct CaosCase {
  const char* name;
  // A `std::string` and not a C string, as one case holds a zero byte and has to be built with its
  // length.
  std::string request;
  std::string reply;
};

// GoogleTest finds this by its name and prints the case's name in place of its raw fields, one of
// which is a megabyte long.
void PrintTo(const CaosCase& c, std::ostream* out) { *out << c.name; }

class Caos : public ::testing::TestWithParam<CaosCase> {};

// The new machine makes variables start at zero, so cases can all use va00 and run in any order.
TEST_P(Caos, RepliesAsTheGameWould) {
  CaosMachine machine;
  EXPECT_EQ(machine.evaluate(GetParam().request), GetParam().reply);
}

// Integers divide with truncation: 17+3-2 is 18, times 5 is 90, and 90/4 gives 22. One float
// operand makes the result a float, printed with six decimals. A column points at the token at
// fault: in "setv va00 1 divv va00 0" the divisor is the 23rd character. For a value that isn't
// there it is one past the end, so 5 after "outv". A star starts a comment up to the line's end,
// except inside a string. Quoted tokens are cut to 40 characters plus dots, and a zero byte shows
// as \x00.
INSTANTIATE_TEST_SUITE_P(
    Cases, Caos,
    ::testing::Values(
        CaosCase{"outs", "outs \"hello\"", "hello"},
        CaosCase{"outs_escapes", R"(outs "say \"hi\" \\ \n\tx\q")", "say \"hi\" \\ \n\txq"},
        CaosCase{"outs_high_bytes", "outs \"\xE9\xFF\"", "\xE9\xFF"},
        CaosCase{"outv_integer", "outv -42", "-42"}, CaosCase{"outv_float", "outv 2.5", "2.500000"},
        CaosCase{"case_and_spacing", "  SETV Va07 3\n\tOutV va07  ", "3"},
        CaosCase{"several_commands", "outs \"a\" outv 1 outs \"b\"", "a1b"},
        CaosCase{"empty", "", ""},
        CaosCase{"arithmetic",
                 "setv va00 17 addv va00 3 subv va00 2 mulv va00 5 divv va00 4 outv va00", "22"},
        CaosCase{"modulo", "setv va00 17 modv va00 5 outv va00", "2"},
        CaosCase{"mixed_makes_float", "setv va00 1 addv va00 0.5 outv va00", "1.500000"},
        CaosCase{"variable_operand", "setv va01 4 setv va02 va01 mulv va02 va01 outv va02", "16"},
        CaosCase{"unset_is_zero", "outv va99", "0"},
        CaosCase{"integer_wraps", "setv va00 2147483647 addv va00 1 outv va00", "-2147483648"},
        CaosCase{"division_by_zero", "setv va00 1 divv va00 0",
                 "Error: division by zero at line 1, column 23"},
        CaosCase{"float_division_by_zero", "setv va00 1.0 modv va00 0.0",
                 "Error: division by zero at line 1, column 25"},
        CaosCase{"unknown_command", "outs \"x\"\n  frob 3",
                 "Error: unknown command \"frob\" at line 2, column 3"},
        CaosCase{"bad_variable", "setv va100 1",
                 "Error: expected a variable va00 to va99 or game \"name\", found \"va100\" at "
                 "line 1, column 6"},
        CaosCase{"comments", "* first\nouts \"a\" * outs \"b\"\nouts \"c\"*d\n*", "ac"},
        CaosCase{"a_star_in_a_string", "outs \"*x\"", "*x"},
        CaosCase{"a_string_right_after_a_word", "outs\"q\"", "q"},
        CaosCase{"game_variables", "setv game \"g\" 4 addv game \"g\" 1 outv game \"g\"", "5"},
        CaosCase{"a_missing_game_variable_is_zero", "outv game \"none\"", "0"},
        CaosCase{"delg", "setv game \"g\" 4 delg \"g\" outv game \"g\"", "0"},
        CaosCase{"game_needs_a_string", "setv game g 1",
                 "Error: expected a string in quotes, found \"g\" at line 1, column 11"},
        CaosCase{"no_script_is_there", "outv sorq 2 8 53200 12", "0"},
        CaosCase{"sorq_needs_four_numbers", "outv sorq 2 8 x 12",
                 "Error: expected a whole number, found \"x\" at line 1, column 15"},
        CaosCase{"bad_value", "outv ten",
                 "Error: expected a number or a variable, found \"ten\" at line 1, column 6"},
        CaosCase{"missing_value", "outv", "Error: missing value at line 1, column 5"},
        CaosCase{"outs_needs_string", "outs 5",
                 "Error: expected a string in quotes, found \"5\" at line 1, column 6"},
        CaosCase{"unclosed_string", "outs \"abc",
                 "Error: string not closed on its line (a \" is missing) at line 1, column 6"},
        CaosCase{"a_string_across_lines", "outs \"a\nb\"",
                 "Error: string not closed on its line (a \" is missing) at line 1, column 6"},
        CaosCase{"a_byte_string_is_no_string", "outs [1 \"2\"]",
                 "Error: expected a string in quotes, found \"[1 \"2\"]\" at line 1, column 6"},
        CaosCase{"zero_byte_in_a_token", std::string("ou\0t \x01", 6),
                 "Error: unknown command \"ou\\x00t\" at line 1, column 1"},
        CaosCase{"a_megabyte_long_word", "outv 1\n  " + std::string(1'000'000, 'w'),
                 "Error: unknown command \"" + std::string(40, 'w') + "...\" at line 2, column 3"},
        CaosCase{
            "integer_too_big", "outv 99999999999",
            "Error: expected a number or a variable, found \"99999999999\" at line 1, column 6"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CaosMachine, VariablesLastFromRequestToRequest) {
  CaosMachine machine;
  EXPECT_EQ(machine.evaluate("setv va05 10"), "");
  EXPECT_EQ(machine.evaluate("addv va05 5 outv va05"), "15");
}

// The empty text after the first install shows that installing doesn't run the body, which would
// print "x". The second body has an unknown command, so its install fails and leaves no script
// behind.
TEST(CaosMachine, InstalledScriptsAreThereUntilRemoved) {
  CaosMachine machine;
  EXPECT_EQ(machine.install("2 8 53200 12", "outs \"x\"").text, "");
  EXPECT_TRUE(machine.install("2 8 53200 13", "\n  frob").failed);
  // Two replies of `sorq` with nothing between them: 1 for the script that was installed, 0 for
  // the one that was refused.
  EXPECT_EQ(machine.evaluate("outv sorq 2 8 53200 12 outv sorq 2 8 53200 13"), "10");
  EXPECT_EQ(machine.evaluate("scrx 2 8 53200 12 outv sorq 2 8 53200 12"), "0");
}

// The bad word comes last, so a machine that ran commands as it read them would already have set
// va00 and printed "x". The reply holds the error alone, and the second request still finds va00
// at 0.
TEST(CaosMachine, ASyntaxErrorRunsNothingOfTheRequest) {
  CaosMachine machine;
  EXPECT_EQ(machine.evaluate("setv va00 1 outs \"x\" nonsense"),
            "Error: unknown command \"nonsense\" at line 1, column 22");
  EXPECT_EQ(machine.evaluate("outv va00"), "0");
}

}  // namespace
}  // namespace quorlin::standin
