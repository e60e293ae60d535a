/*
 * Checks how a line's looks, one char for each character, are built from styled spans and
 * compared. looks_of turns spans into such a string, and looks_to_set takes the wanted string and
 * the one the control had and gives the spans to set, so that unchanged text is left alone.
 */
#include "toolkit/line_looks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::toolkit {
namespace {

constexpr char W = static_cast<char>(TextStyle::kWord);
constexpr char S = static_cast<char>(TextStyle::kString);
constexpr char N = static_cast<char>(TextStyle::kNumber);
// Not a TextStyle: it marks a character whose present look is not known, which therefore has to be
// set whatever is wanted.
constexpr char U = kUnknownLook;

TEST(LineLooks, SpansGiveEachCharacterItsLookAndTheRestWords) {
  // outs "hi" 12
  const std::vector<StyledSpan> spans = {{{5, 9}, TextStyle::kString},
                                         {{10, 12}, TextStyle::kNumber}};
  // The quotes belong to the string, 5 to 8; the spaces at 4 and 9 lie in no span and so count as
  // words.
  EXPECT_EQ(looks_of(12, spans), std::string({W, W, W, W, W, S, S, S, S, W, N, N}));
}

TEST(LineLooks, SetsOnlyWhatDiffers) {
  const struct {
    const char* name;
    std::string wanted;
    std::string had;
    // Expected spans, half open and in order. A span ends where the wanted style changes or the
    // looks agree again; what was there before does not split it, as in "a string opened". When no
    // look is known or the sizes differ, the whole line is set to words first and the other styles
    // are laid over it, so there the order matters.
    std::vector<StyledSpan> set;
  } cases[] = {
      {"the same", {W, N, N}, {W, N, N}, {}},
      {"a digit typed, taking the look before it", {W, N, N, N}, {W, N, N, N}, {}},
      {"a digit typed after a space", {W, N, N, N}, {W, W, N, N}, {{{1, 2}, TextStyle::kNumber}}},
      {"a string opened", {W, S, S, S}, {W, W, N, N}, {{{1, 4}, TextStyle::kString}}},
      {"two stretches",
       {N, W, S},
       {W, W, W},
       {{{0, 1}, TextStyle::kNumber}, {{2, 3}, TextStyle::kString}}},
      {"a stretch of two styles",
       {N, S},
       {W, W},
       {{{0, 1}, TextStyle::kNumber}, {{1, 2}, TextStyle::kString}}},
      {"a character not known", {W, N, N}, {W, N, U}, {{{2, 3}, TextStyle::kNumber}}},
      {"no look known: words, then the rest",
       {W, S, S, W, N},
       {U, U, U, U, U},
       {{{0, 5}, TextStyle::kWord}, {{1, 3}, TextStyle::kString}, {{4, 5}, TextStyle::kNumber}}},
      {"looks of another size",
       {N},
       {N, N},
       {{{0, 1}, TextStyle::kWord}, {{0, 1}, TextStyle::kNumber}}},
      {"an empty line", {}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looks_to_set(c.wanted, c.had), c.set) << c.name;
  }
}

}  // namespace
}  // namespace quorlin::toolkit
