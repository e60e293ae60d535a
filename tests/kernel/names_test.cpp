#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "kernel/posix_names.h"

namespace quorlin::kernel {
namespace {

TEST(ObjectFileName, EncodesEverythingButSafeCharacters) {
  EXPECT_EQ(object_file_name(ObjectKind::kMapping, "Creatures Village_mem", 1000),
            "quorlin-1000-mem-Creatures%20Village_mem");
  EXPECT_EQ(object_file_name(ObjectKind::kEvent, "a/b%c\xFF.-", 0), "quorlin-0-evt-a%2Fb%25c%FF.-");
}

TEST(ObjectFileName, RefusesEmptyAndOverlongNames) {
  EXPECT_THROW(object_file_name(ObjectKind::kEvent, "", 0), KernelError);
  EXPECT_THROW(object_file_name(ObjectKind::kEvent, std::string(250, 'x'), 0), KernelError);
  EXPECT_NO_THROW(object_file_name(ObjectKind::kEvent, std::string(200, 'x'), 4'000'000'000u));
}

}  // namespace
}  // namespace quorlin::kernel
