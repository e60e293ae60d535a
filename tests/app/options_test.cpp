#include "app/options.h"

#include <gtest/gtest.h>

namespace quorlin::app {
namespace {

TEST(WindowOptions, OursAreTakenAndTheToolkitsLeftInOrder) {
  const Options options =
      parse_options({"-platform", "offscreen", "--wine", "/home/p/.wine", "-style", "fusion"});
  EXPECT_EQ(options.wine, "/home/p/.wine");
  EXPECT_EQ(options.rest, (std::vector<std::string>{"-platform", "offscreen", "-style", "fusion"}));
  EXPECT_FALSE(options.help);

  const Options bare = parse_options({"--wine", "--version"});
  EXPECT_EQ(bare.wine, "");
  EXPECT_TRUE(bare.version);
  EXPECT_TRUE(parse_options({"-h"}).help);
  EXPECT_EQ(parse_options({}).wine, std::nullopt);
}

TEST(WindowOptions, AnEmptyOrSecondWineIsWrongUsage) {
  EXPECT_THROW(parse_options({"--wine="}), UsageError);
  EXPECT_THROW(parse_options({"--wine=/a", "--wine"}), UsageError);
}

}  // namespace
}  // namespace quorlin::app
