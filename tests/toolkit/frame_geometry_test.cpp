#include "toolkit/win32/frame_geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "toolkit/frame_manager.h"
#include "toolkit/recording/recording_frame_manager.h"

namespace quorlin::toolkit {
namespace {

using Sheets = std::vector<std::shared_ptr<Sheet>>;

}  // namespace

// Stands outside the unnamed namespace because gtest finds PrintTo by argument-dependent lookup in
// the namespace of the printed type; without it a failed comparison would not show the four edges.
void PrintTo(const Box& box, std::ostream* out) {
  *out << "{" << box.left << ", " << box.top << ", " << box.right << ", " << box.bottom << "}";
}

namespace {

class FrameGeometry : public ::testing::Test {
 protected:
  std::shared_ptr<Sheet> editor() { return std::make_shared<TextEditor>(); }
  std::shared_ptr<Sheet> button() {
    return std::make_shared<PushButton>(
        PushButtonOptions{"B", [](Sheet&) { return std::string(); }});
  }
  std::shared_ptr<Sheet> row(Sheets children) {
    return std::make_shared<RowLayout>(LayoutOptions{std::move(children)});
  }
  std::shared_ptr<Sheet> column(Sheets children) {
    return std::make_shared<ColumnLayout>(LayoutOptions{std::move(children)});
  }

  RecordingFrameManager manager_;
  // Declared after manager_, whose address it takes: members are destroyed in reverse order, so
  // the manager outlives the scope.
  FrameManagerScope scope_{&manager_};
};

struct GeometryCase {
  const char* name;
  int width;
  int height;
  std::vector<Box> boxes;
};

// The main window's shape: an editor, a row of two buttons, an editor.
TEST_F(FrameGeometry, TheMainWindowsColumnAtSeveralSizes) {
  // At 400 by 250 the height inside the margin is 234; less 28 for the buttons and two spacings of
  // 6, 194 is left, 97 for each editor. At 301 by 201 it is 145, so each gets 72 and one unit
  // stays unused at the bottom. At 40 by 40 nothing is left to share: the editors shrink to height
  // 0, while the buttons keep their 28 and run past the area.
  const GeometryCase cases[] = {
      {"the default size",
       400,
       250,
       {{8, 8, 392, 105}, {8, 111, 197, 139}, {203, 111, 392, 139}, {8, 145, 392, 242}}},
      {"an odd size leaves the remainder",
       301,
       201,
       {{8, 8, 293, 80}, {8, 86, 147, 114}, {153, 86, 292, 114}, {8, 120, 293, 192}}},
      {"too small for the buttons",
       40,
       40,
       {{8, 8, 32, 8}, {8, 14, 17, 42}, {23, 14, 32, 42}, {8, 48, 32, 48}}},
      {"no room at all", 0, 0, {{8, 8, 8, 8}, {8, 14, 8, 42}, {14, 14, 14, 42}, {8, 48, 8, 48}}},
  };
  const std::shared_ptr<Sheet> input = editor();
  const std::shared_ptr<Sheet> inject = button();
  const std::shared_ptr<Sheet> about = button();
  const std::shared_ptr<Sheet> result = editor();
  const std::shared_ptr<Sheet> layout = column({input, row({inject, about}), result});
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placed = lay_out_gadgets(*layout, inside_margin(c.width, c.height));
    // Must stop the test on a mismatch, since the loop indexes order and c.boxes by the same k.
    ASSERT_EQ(placed.size(), 4u);
    const Sheet* order[] = {input.get(), inject.get(), about.get(), result.get()};
    for (std::size_t k = 0; k < placed.size(); ++k) {
      EXPECT_EQ(placed[k].first, order[k]);
      EXPECT_EQ(placed[k].second, c.boxes[k]) << "gadget " << k;
    }
  }
}

TEST_F(FrameGeometry, RowsShareEquallyAndOnlyButtonRowsAreFixedInAColumn) {
  // A row of an editor and a button: both share, a button has no fixed width.
  const auto across = lay_out_gadgets(*row({editor(), button()}), Box{0, 0, 106, 50});
  ASSERT_EQ(across.size(), 2u);
  EXPECT_EQ(across[0].second, (Box{0, 0, 50, 50}));
  EXPECT_EQ(across[1].second, (Box{56, 0, 106, 50}));
  // A row holding an editor is no button row: it shares the column's height.
  const auto down =
      lay_out_gadgets(*column({row({editor(), button()}), button()}), Box{0, 0, 10, 100});
  ASSERT_EQ(down.size(), 3u);
  // The lone button below takes 28 and the spacing 6, so the row gets 100 - 34 = 66; across, the
  // editor gets (10 - 6) / 2 = 2.
  EXPECT_EQ(down[0].second, (Box{0, 0, 2, 66}));
  EXPECT_EQ(down[2].second, (Box{0, 72, 10, 100}));
  // A lone gadget fills the area; an empty layout places nothing.
  EXPECT_EQ(lay_out_gadgets(*editor(), Box{1, 2, 3, 4}).front().second, (Box{1, 2, 3, 4}));
  EXPECT_TRUE(lay_out_gadgets(*column({}), Box{0, 0, 10, 10}).empty());
}

// A strip takes its height and spacing only while it holds a message.
TEST_F(FrameGeometry, AMessageStripTakesRoomOnlyWhileItHoldsAMessage) {
  const auto strip = std::make_shared<MessageStrip>();
  const std::shared_ptr<Sheet> layout = column({editor(), strip, editor()});
  const auto hidden = lay_out_gadgets(*layout, Box{0, 0, 10, 100});
  ASSERT_EQ(hidden.size(), 3u);
  EXPECT_EQ(hidden[0].second, (Box{0, 0, 10, 47}));
  // Hidden, the strip still has an entry, of height 0, and only one spacing is spent: (100 - 6) /
  // 2 = 47 for each editor.
  EXPECT_EQ(hidden[1].second, (Box{0, 53, 10, 53}));
  EXPECT_EQ(hidden[2].second, (Box{0, 53, 10, 100}));
  strip->set_message("it broke");
  const auto shown = lay_out_gadgets(*layout, Box{0, 0, 10, 100});
  EXPECT_EQ(shown[0].second, (Box{0, 0, 10, 16}));
  EXPECT_EQ(shown[1].second, (Box{0, 22, 10, 22 + kStripHeight}));
  // Shown, the strip costs its height and a second spacing: 100 - 12 - 56 leaves 32, so 16 for
  // each editor.
  EXPECT_EQ(shown[2].second, (Box{0, 84, 10, 100}));
}

}  // namespace
}  // namespace quorlin::toolkit

namespace quorlin::toolkit {
namespace {

// A console's panel takes no room while hidden, and a share once shown, its
// entry one line tall.
TEST_F(FrameGeometry, APanelTakesRoomOnlyWhileShown) {
  const std::shared_ptr<Sheet> input = editor();
  const auto entry = std::make_shared<LineEntry>(LineEntryOptions{});
  const std::shared_ptr<Sheet> log = editor();
  const auto panel = std::make_shared<Panel>(LayoutOptions{{entry, log}});
  const std::shared_ptr<Sheet> layout = column({input, panel});

  const auto hidden = lay_out_gadgets(*layout, inside_margin(400, 250));
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0].second, (Box{8, 8, 392, 242}));

  panel->set_shown(true);
  const auto shown = lay_out_gadgets(*layout, inside_margin(400, 250));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].second, (Box{8, 8, 392, 122}));
  EXPECT_EQ(shown[1].first, entry.get());
  EXPECT_EQ(shown[1].second, (Box{8, 128, 392, 128 + kEntryHeight}));
  EXPECT_EQ(shown[2].second, (Box{8, 128 + kEntryHeight + kSpacing, 392, 242}));
}

}  // namespace
}  // namespace quorlin::toolkit
