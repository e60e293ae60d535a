/*
 * Feeds word lists to parse_options and checks the Options it returns, or that it throws
 * UsageError. Tables of cases cover the command, the file and the two route options --wine and
 * --tcp; plain tests cover options that need or exclude each other. Two rules run through the
 * cases: options count only before the first word of the command, and a value that was not given
 * differs from an empty one. The cases share no state, so each can run alone or in any order.
 */
#include "cli/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorlin::cli {
namespace {

// One row of the table. When usage_error is true the call must throw, and command and file are not
// looked at, which is why those rows leave them as {}.
struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  // No value means that no command was given, while "" is a command made of one empty word.
  std::optional<std::string> command;
  std::optional<std::string> file;
  bool usage_error;
};

// GoogleTest finds this overload through the namespace of ArgumentsCase and shows the row's name
// in its output instead of a dump of the object.
void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.name; }

class ParseOptions : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ParseOptions, TakesTheCommandFromTheRightPlace) {
  const ArgumentsCase& c = GetParam();
  if (c.usage_error) {
    EXPECT_THROW(parse_options(c.arguments), UsageError);
    // There is no Options to compare after a throw, so a refused row ends here.
    return;
  }
  const Options options = parse_options(c.arguments);
  EXPECT_EQ(options.command, c.command);
  EXPECT_EQ(options.file, c.file);
}

// The rows end each rule at its edge. Joining puts one space between words but leaves the two
// spaces inside "a  b" alone. After "--" even -1 and --help are words of the command, and the same
// holds once a first plain word such as outv has been seen. The lambda turns the row names into
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptions,
    ::testing::Values(
        ArgumentsCase{"words_joined_by_one_space",
                      {"outs", "\"a  b\"", "outv", "1"},
                      "outs \"a  b\" outv 1",
                      std::nullopt,
                      false},
        ArgumentsCase{"empty_word_is_an_empty_command", {""}, "", std::nullopt, false},
        ArgumentsCase{"nothing", {}, std::nullopt, std::nullopt, false},
        ArgumentsCase{"file", {"-f", "x.cos"}, std::nullopt, "x.cos", false},
        ArgumentsCase{"stdin_file", {"--file", "-"}, std::nullopt, "-", false},
        ArgumentsCase{"dash_dash", {"--", "-1", "--help"}, "-1 --help", std::nullopt, false},
        ArgumentsCase{"file_and_command", {"-f", "x", "outv", "1"}, {}, {}, true},
        ArgumentsCase{"file_without_name", {"-f"}, {}, {}, true},
        ArgumentsCase{"unknown_option", {"--bogus"}, {}, {}, true},
        ArgumentsCase{"options_only_before_the_command",
                      {"outv", "-5", "--help"},
                      "outv -5 --help",
                      std::nullopt,
                      false},
        ArgumentsCase{"bytes_then_file", {"--bytes", "-f", "x"}, std::nullopt, "x", false},
        ArgumentsCase{"slash_question_is_a_word_off_windows", {"/?"}, "/?", std::nullopt, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With true as the second argument, /? in front is an option; after outv it is a word of the
// command like any other.
TEST(ParseOptions, SlashQuestionAsksForTheHelpOnWindows) {
  EXPECT_TRUE(parse_options({"/?"}, true).help);
  EXPECT_FALSE(parse_options({"outv", "/?"}, true).help);
  EXPECT_TRUE(parse_options({"--bytes"}).bytes);
}

TEST(ManyCommands, EachAndWatchTakeTheirPartnersAndRefuseTheRest) {
  // -0 sets zero and --keep-going sets keep_going; both are accepted here because --each is
  // present, and the refused rows below show them failing without it.
  const Options each = parse_options({"--each", "-0", "--keep-going", "-f", "x"});
  EXPECT_TRUE(each.each && each.zero && each.keep_going);
  EXPECT_EQ(each.file, "x");
  const Options watch = parse_options({"--watch", "250", "outv", "1"});
  EXPECT_EQ(watch.watch_ms, 250);
  EXPECT_EQ(watch.command, "outv 1");
  // The field told is only a part of the expected message, so a row can check just the piece that
  // matters. The accepted range for --watch starts at 1 and ends at 86,400,000 ms, which is 24
  // hours, so 0 and 86400001 lie just outside it.
  const struct {
    std::vector<std::string> arguments;
    const char* told;
  } refused[] = {
      {{"-0"}, "-0 goes with --each"},
      {{"--keep-going", "-f", "x"}, "--keep-going goes with --each"},
      {{"--each", "outv", "1"}, "--each reads its commands from standard input or -f FILE"},
      {{"--each", "--cos", "x"}, "give either --each or --cos FILE"},
      {{"--each", "--watch", "5"}, "give either --each or --watch MS"},
      {{"--watch", "5", "--cos", "x"}, "give either --watch MS or --cos FILE"},
      {{"--watch"}, "--watch needs the milliseconds"},
      {{"--watch", "0", "outv", "1"}, "from 1 to 86,400,000, not \"0\""},
      {{"--watch", "-5", "outv", "1"}, "not \"-5\""},
      {{"--watch", "1s", "outv", "1"}, "not \"1s\""},
      {{"--watch", "86400001", "outv", "1"}, "not \"86400001\""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments.front());
    // ThrowsMessage calls what it is given and inspects the exception, so the parse is wrapped in
    // a lambda instead of being run here.
    EXPECT_THAT([&] { parse_options(c.arguments); },
                ::testing::ThrowsMessage<UsageError>(::testing::HasSubstr(c.told)));
  }
}

// Keeps two cases apart that share an empty prefix: a bare --wine gives "", and any other way
// gives no value.
std::optional<std::string> wine_of(const route::RouteChoice& choice) {
  return choice.way == route::Way::kWine ? std::optional(choice.wine_prefix) : std::nullopt;
}

struct WineCase {
  const char* name;
  std::vector<std::string> arguments;
  // Compared with wine_of: "" expects the Wine way without a prefix, and no value expects some
  // other way.
  std::optional<std::string> wine;
  std::optional<std::string> command;
};

class WineOption : public ::testing::TestWithParam<WineCase> {};

// PREFIX is the next word only when it is a path, so that a command may
// follow a bare --wine.
TEST_P(WineOption, TakesAPrefixOnlyWhenItIsAPath) {
  const Options options = parse_options(GetParam().arguments);
  EXPECT_EQ(wine_of(options.route), GetParam().wine);
  EXPECT_EQ(options.command, GetParam().command);
}

// After a separate --wine, the words /p x, ./p, ../p and ~/.wine are taken as the prefix, while
// outv is left to start the command. With an equals sign the value needs no look of a path, so
// --wine=game gives "game".
INSTANTIATE_TEST_SUITE_P(
    Cases, WineOption,
    ::testing::Values(WineCase{"alone", {"--wine"}, "", std::nullopt},
                      WineCase{"absolute", {"--wine", "/p x", "outv", "1"}, "/p x", "outv 1"},
                      WineCase{"relative", {"--wine", "./p", "outv", "1"}, "./p", "outv 1"},
                      WineCase{"parent", {"--wine", "../p"}, "../p", std::nullopt},
                      WineCase{"tilde", {"--wine", "~/.wine"}, "~/.wine", std::nullopt},
                      WineCase{"then_a_command", {"--wine", "outv", "1"}, "", "outv 1"},
                      WineCase{"with_equals", {"--wine=game", "outv", "1"}, "game", "outv 1"},
                      WineCase{
                          "after_the_command", {"outv", "--wine"}, std::nullopt, "outv --wine"},
                      WineCase{"none", {"outv", "1"}, std::nullopt, "outv 1"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// In the second call --wine=/p does not look like a path, so it is not the prefix of the first
// --wine but a second one, and that is refused.
TEST(WineOption, IsRefusedEmptyOrTwice) {
  EXPECT_THROW(parse_options({"--wine="}), UsageError);
  EXPECT_THROW(parse_options({"--wine", "--wine=/p"}), UsageError);
}

struct TcpCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::uint16_t> port;  // with --tcp
  std::optional<std::string> command;
};

class TcpOption : public ::testing::TestWithParam<TcpCase> {};

// A bare --tcp must leave port without a value, not at 0, so that it can be told from a port that
// was given.
TEST_P(TcpOption, TakesAPortOnlyAfterTheEqualsSign) {
  const Options options = parse_options(GetParam().arguments);
  EXPECT_EQ(options.route.way, route::Way::kTcp);
  EXPECT_EQ(options.route.port, GetParam().port);
  EXPECT_EQ(options.command, GetParam().command);
}

// In "--tcp 20001" the number becomes the command, since a separate word is never the port. The
// last row is the largest value that 16 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, TcpOption,
    ::testing::Values(
        TcpCase{"port_files", {"--tcp", "outs", "gnam"}, std::nullopt, "outs gnam"},
        TcpCase{"a_port", {"--tcp=20001", "outv", "1"}, 20001, "outv 1"},
        TcpCase{"a_number_word_is_the_command", {"--tcp", "20001"}, std::nullopt, "20001"},
        TcpCase{"highest", {"--tcp=65535"}, 65535, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GameOption, NamesTheGameInEitherSpellingOnce) {
  // Without --game the route still carries a name, so code that reads it need not handle a missing
  // one.
  EXPECT_EQ(parse_options({}).route.game, "Creatures Village");
  const Options spaced = parse_options({"--game", "Docking Station", "outv", "3"});
  EXPECT_EQ(spaced.route.game, "Docking Station");
  EXPECT_EQ(spaced.command, "outv 3");
  EXPECT_EQ(parse_options({"--game=Creatures 3", "--wine"}).route.game, "Creatures 3");
  // A missing name, an empty name in either spelling and a second --game are each refused.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--game"}, {"--game="}, {"--game", ""}, {"--game=a", "--game=b"}}) {
    SCOPED_TRACE(arguments.front());
    EXPECT_THROW(parse_options(arguments), UsageError);
  }
}

// 0 and 65536 lie just outside the accepted ports. A sign or a trailing letter is refused too, so
// +80 does not pass as 80 and 2000x does not pass as 2000. The last three rows name a way twice,
// whether the same or another.
TEST(TcpOption, RefusesWhatIsNoPortAndASecondWay) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"--tcp="},
                                                                     {"--tcp=0"},
                                                                     {"--tcp=65536"},
                                                                     {"--tcp=2000x"},
                                                                     {"--tcp=-1"},
                                                                     {"--tcp=+80"},
                                                                     {"--tcp", "--wine"},
                                                                     {"--wine=/p", "--tcp=1"},
                                                                     {"--tcp", "--tcp"}}) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    EXPECT_THROW(parse_options(arguments), UsageError);
  }
  // Behind the first word of the command --tcp is only text, so the way stays automatic.
  EXPECT_EQ(parse_options({"outv", "--tcp"}).route.way, route::Way::kAutomatic);
}

// --remove and --dry-run may be given together and combine with a route, but they depend on --cos:
// the last two refused rows have a file or a command and still fail without it.
TEST(Options, ACosFileWithItsRemovalOrADryRun) {
  const Options options = parse_options({"--cos", "mod.cos", "--remove", "--dry-run", "--tcp"});
  EXPECT_EQ(options.cos, "mod.cos");
  EXPECT_TRUE(options.remove);
  EXPECT_TRUE(options.dry_run);
  EXPECT_EQ(options.route.way, route::Way::kTcp);
  EXPECT_EQ(parse_options({"--cos", "-"}).cos, "-");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--cos"},
                                             {"--cos", "a", "--cos", "b"},
                                             {"--cos", "a", "-f", "b"},
                                             {"--cos", "a", "outv", "1"},
                                             {"--remove", "-f", "a"},
                                             {"--dry-run", "outv", "1"}}) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    EXPECT_THROW(parse_options(arguments), UsageError);
  }
}

}  // namespace
}  // namespace quorlin::cli
