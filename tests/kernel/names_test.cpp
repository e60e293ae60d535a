/*
 * Checks how an object's kind, name and owner number become one file name, and how a name that
 * cannot become one is refused with KernelError. Bytes outside the plain set are percent-encoded,
 * so the length limit is measured on the encoded result and not on the name as given.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "kernel/posix_names.h"

namespace quorlin::kernel {
namespace {

TEST(ObjectFileName, EncodesEverythingButSafeCharacters) {
  EXPECT_EQ(object_file_name(ObjectKind::kMapping, "Creatures Village_mem", 1000),
            "quorlin-1000-mem-Creatures%20Village_mem");
  // The percent sign is itself encoded as %25, so a name that holds "%2F" cannot be confused with
  // an encoded slash.
  EXPECT_EQ(object_file_name(ObjectKind::kEvent, "a/b%c\xFF.-", 0), "quorlin-0-evt-a%2Fb%25c%FF.-");
}

TEST(ObjectFileName, RefusesEmptyAndOverlongNames) {
  EXPECT_THROW(object_file_name(ObjectKind::kEvent, "", 0), KernelError);
  // The prefix "quorlin-0-evt-" takes 14 bytes, so 250 more make 264, over the limit of 255; the
  // longer prefix below takes 23, and 223 fits.
  EXPECT_THROW(object_file_name(ObjectKind::kEvent, std::string(250, 'x'), 0), KernelError);
  EXPECT_NO_THROW(object_file_name(ObjectKind::kEvent, std::string(200, 'x'), 4'000'000'000u));
}

// The message names what was measured (bytes of the file's name), and
// quotes a long name cut, with its control bytes shown.
TEST(ObjectFileName, AnOverlongNameIsToldByItsFilesNameAndQuotedShort) {
  std::string accented;
  for (int i = 0; i < 60; ++i) {
    // Two bytes a round give 120, and "_mem" makes 124. Encoding triples the 120 to 360; the 4
    // plain bytes and the 14-byte prefix bring it to 378.
    accented += "\xC3\xA9";
  }
  try {
    object_file_name(ObjectKind::kMapping, accented + "_mem", 0);
    FAIL() << "expected an error";
  } catch (const KernelError& error) {
    EXPECT_THAT(error.what(),
                ::testing::HasSubstr("(124 bytes) is too long: its file's name would be "
                                     "378 bytes, and a file's name takes at most 255"));
  }
  try {
    object_file_name(ObjectKind::kMapping, std::string(10'000, 'x') + "\x1b[2J", 0);
    FAIL() << "expected an error";
  } catch (const KernelError& error) {
    EXPECT_LT(std::string(error.what()).size(), 600u) << "the name was echoed whole";
    EXPECT_THAT(error.what(), ::testing::HasSubstr("xxx...\" (10004 bytes)"));
  }
}

}  // namespace
}  // namespace quorlin::kernel
