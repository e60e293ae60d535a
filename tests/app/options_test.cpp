#include "app/options.h"

#include <gtest/gtest.h>

namespace quorlin::app {
namespace {

std::optional<std::string> wine_of(const Options& options) {
  return options.route.way == route::Way::kWine ? std::optional(options.route.wine_prefix)
                                                : std::nullopt;
}

TEST(WindowOptions, OursAreTakenAndTheToolkitsLeftInOrder) {
  const Options options =
      parse_options({"-platform", "offscreen", "--wine", "/home/p/.wine", "-style", "fusion"});
  EXPECT_EQ(wine_of(options), "/home/p/.wine");
  EXPECT_EQ(options.rest, (std::vector<std::string>{"-platform", "offscreen", "-style", "fusion"}));
  EXPECT_FALSE(options.help);

  const Options bare = parse_options({"--wine", "--version"});
  EXPECT_EQ(wine_of(bare), "");
  EXPECT_TRUE(bare.version);
  EXPECT_TRUE(parse_options({"-h"}).help);
  EXPECT_EQ(wine_of(parse_options({})), std::nullopt);
  EXPECT_EQ(parse_options({"--tcp=20001"}).route.port, 20001);
}

TEST(WindowOptions, AnEmptyOrSecondWineIsWrongUsage) {
  EXPECT_THROW(parse_options({"--wine="}), UsageError);
  EXPECT_THROW(parse_options({"--wine=/a", "--wine"}), UsageError);
}

}  // namespace
}  // namespace quorlin::app
