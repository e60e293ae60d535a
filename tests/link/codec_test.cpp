/*
 * Checks how a command is written into the shared block and how a reply is read back from it. Both
 * work on the area after a 24-byte header and end the text with a 0 byte, so a request nobody
 * answered reads back as the reply. Blocks are filled with a marker byte first, and the whole
 * block is compared afterwards, so a stray write shows as well as a wrong one. Refusals are
 * checked for leaving the block as it was and for the numbers in their message.
 */
#include "link/codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "link/char_map.h"

namespace quorlin::link {
namespace {

using kernel::View;

View view_of(std::vector<unsigned char>& bytes) { return View{bytes.data(), bytes.size()}; }

// The table-driven reply conversion, the reference the fast one must equal.
std::string reply_by_table(const std::vector<unsigned char>& block) {
  std::string reply;
  // The bound is tested before the byte is read, so a block without a final 0, or with no data
  // area, ends the loop safely at its size.
  for (std::size_t at = kHeaderSize; at < block.size() && block[at] != 0; ++at) {
    reply += kCharMap[block[at]];
  }
  return reply;
}

TEST(CharMap, MapsEveryByteToTheCharacterWithItsCode) {
  ASSERT_EQ(kCharMap.size(), 256u);
  EXPECT_EQ(kCharMap[0], '\0');
  EXPECT_EQ(static_cast<unsigned char>(kCharMap[255]), 255);
  for (std::size_t k = 0; k < 256; ++k) {
    // char may be signed, in which case codes from 128 up would compare as negative without the
    // cast.
    EXPECT_EQ(static_cast<unsigned char>(kCharMap[k]), k);
  }
}

TEST(ReadReply, EqualsTheTableLookupForEveryByteValue) {
  std::vector<unsigned char> block(kHeaderSize + 256, 0xEE);
  for (std::size_t k = 1; k < 256; ++k) {
    // Value k goes to place k - 1, so 1 to 255 fill the data area except its last byte, which
    // becomes the terminating 0. That gives a reply of 255 characters; 0 cannot be part of one.
    block[kHeaderSize + k - 1] = static_cast<unsigned char>(k);
  }
  block.back() = 0;
  const std::string reply = read_reply(view_of(block));
  EXPECT_EQ(reply.size(), 255u);
  EXPECT_EQ(reply, reply_by_table(block));
}

struct RequestCase {
  const char* name;
  std::size_t block_size;
  std::string text;
  bool fits;
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class WriteRequest : public ::testing::TestWithParam<RequestCase> {};

// The expected block is the old one with just the text and one 0 byte changed, so the header and
// the bytes after the 0 are checked along with the text.
TEST_P(WriteRequest, WritesTextAndZeroAndNothingElseOrNothingAtAll) {
  const RequestCase& c = GetParam();
  std::vector<unsigned char> block(c.block_size, 0xAB);
  const std::vector<unsigned char> before = block;
  if (!c.fits) {
    EXPECT_THROW(write_request(view_of(block), c.text), CommandTooLong);
    EXPECT_EQ(block, before) << "a refused command must write nothing";
    return;
  }
  write_request(view_of(block), c.text);
  std::vector<unsigned char> expected = before;
  for (std::size_t k = 0; k < c.text.size(); ++k) {
    expected[kHeaderSize + k] = static_cast<unsigned char>(c.text[k]);
  }
  expected[kHeaderSize + c.text.size()] = 0;
  EXPECT_EQ(block, expected);
}

// A block of 32 leaves 8 bytes after the header, which hold 7 characters and the 0. A block of 24
// has no room even for the 0 of an empty command, while 25 has exactly that. Texts holding a 0
// byte are given with their length, since a bare literal would stop there.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRequest,
    ::testing::Values(RequestCase{"empty", 64, "", true},
                      RequestCase{"plain", 64, "outs \"hi\"", true},
                      RequestCase{"high_bytes", 300, std::string("\x80\xA9\xFF", 3), true},
                      RequestCase{"zero_inside", 64, std::string("ab\0cd", 5), true},
                      RequestCase{"exactly_fits", 32, std::string(7, 'x'), true},
                      RequestCase{"one_too_long", 32, std::string(8, 'x'), false},
                      RequestCase{"header_only_block", 24, "", false},
                      RequestCase{"empty_in_one_byte_area", 25, "", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WriteRequest, AllByteValuesRoundTrip) {
  std::string text;
  for (int k = 1; k < 256; ++k) {
    text += static_cast<char>(k);
  }
  std::vector<unsigned char> block(1024, 0);
  write_request(view_of(block), text);
  EXPECT_EQ(read_reply(view_of(block)), text);
}

TEST(WriteRequest, RefusalSaysTheLengthAndTheMost) {
  std::vector<unsigned char> block(4096, 0);
  try {
    write_request(view_of(block), std::string(5000, 'x'));
    FAIL() << "expected CommandTooLong";
  } catch (const CommandTooLong& error) {
    // 4096 less the 24 header bytes and the final 0 leaves 4071. The same sum gives 1,048,575 for
    // 1,048,600 below, and 0 for a block of 25.
    EXPECT_STREQ(error.what(),
                 "the command is 5,000 characters long, but the game's block takes at most "
                 "4,071; shorten the command");
  }
  EXPECT_EQ(max_command_length(1'048'600), 1'048'575u);
  std::vector<unsigned char> tiny(25, 0);
  try {
    write_request(view_of(tiny), "xy");
    FAIL() << "expected CommandTooLong";
  } catch (const CommandTooLong& error) {
    EXPECT_STREQ(error.what(),
                 "the command is 2 characters long, but the game's block takes at most 0; shorten "
                 "the command");
  }
  try {
    // A length of 1 has its own wording, "character" and not "characters".
    write_request(view_of(tiny), "x");
    FAIL() << "expected CommandTooLong";
  } catch (const CommandTooLong& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("the command is 1 character long,"));
  }
}

struct ReplyCase {
  const char* name;
  std::vector<unsigned char> data;  // the bytes from offset 24 to the end of the view
  std::string reply;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ReadReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReadReply, ReadsUpToTheZeroOrTheEndOfTheView) {
  const ReplyCase& c = GetParam();
  // The block ends exactly where the data ends, so in the case without a terminator the size of
  // the view is the one thing that stops the reader.
  std::vector<unsigned char> block(kHeaderSize + c.data.size(), 0x11);
  for (std::size_t k = 0; k < c.data.size(); ++k) {
    block[kHeaderSize + k] = c.data[k];
  }
  const std::vector<unsigned char> before = block;
  EXPECT_EQ(read_reply(view_of(block)), c.reply);
  EXPECT_EQ(block, before) << "reading must not write";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadReply,
    ::testing::Values(ReplyCase{"zero_first", {0, 'a', 'b'}, ""},
                      ReplyCase{"stops_at_first_zero", {'o', 'k', 0, 'x', 0}, "ok"},
                      ReplyCase{"no_terminator", {'a', 'b', 'c'}, "abc"},
                      ReplyCase{"no_data_area", {}, ""},
                      ReplyCase{"high_bytes", {0x80, 0xFF, 0}, std::string("\x80\xFF", 2)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ReadReply, UnwrittenRequestComesBackAsTheReply) {
  std::vector<unsigned char> block(128, 0x7A);
  // The writer stores the 8 bytes as they are, with the 0 in their middle; the reader stops at
  // that 0 and never gets to "more".
  write_request(view_of(block), std::string("say\0more", 8));
  EXPECT_EQ(read_reply(view_of(block)), "say");
}

}  // namespace
}  // namespace quorlin::link
