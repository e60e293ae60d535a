#pragma once

// The toolkit's sheets: gadgets (editors, buttons) and layouts that arrange
// them. A sheet belongs to the frame manager that was current when it was
// made, and to the frame whose window shows it, once one does.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::toolkit {

class FrameManager;
class SimpleFrame;

// Raised when an object is not of the kind an operation needs.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AbstractSheet {
 public:
  virtual ~AbstractSheet() = default;
};

class Sheet : public AbstractSheet {
 public:
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  FrameManager& frame_manager() const { return *manager_; }
  SimpleFrame* frame() const { return frame_; }
  void attach(SimpleFrame& frame);
  virtual const char* kind() const = 0;

 protected:
  // Throws when no frame manager is current.
  Sheet();
  // Tells the manager; call last in the most derived constructor.
  void announce();

 private:
  FrameManager* manager_;
  SimpleFrame* frame_ = nullptr;
};

// A gadget that holds text: the editors.
class TextGadget : public Sheet {
 public:
  // The text before a window shows the gadget; afterwards the widget holds it.
  std::string& stored_text() { return stored_text_; }

 private:
  std::string stored_text_;
};

// The styles that an editor's colouring gives its text. Each back end draws
// each one its own way, readable on light and dark palettes; kFlaw is also
// underlined, so that colour is never its only sign.
enum class TextStyle { kPlain, kWord, kKeyword, kNumber, kString, kBytes, kComment, kFlaw };

// Characters [begin, end) of a line, or of an editor's text (its lines
// ended by one line feed each).
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

struct StyledSpan {
  TextRange range;
  TextStyle style = TextStyle::kPlain;
  bool operator==(const StyledSpan&) const = default;
};

// Colours one line of an editor, given as 8-bit text (a character with no
// 8-bit code as 0x1A), which begins in `state` (0 on the first line): adds
// its spans, and returns the state at its end, in which the next line
// begins. Must depend on nothing else, since a back end colours only the
// lines that changed and those after them whose state changed.
using LineColourer =
    std::function<int(std::string_view line, int state, std::vector<StyledSpan>& spans)>;

// Where an editor's caret stands: its offset in the text, the line it is
// on and that line's offset, and the text of [begin, end) when asked (the
// end clamped to the text's), which costs a copy of it. Text here is
// 8-bit, a character with no 8-bit code as 0x1A.
struct Caret {
  std::size_t offset = 0;
  std::string_view line;
  std::size_t line_start = 0;
  std::function<std::string(std::size_t begin, std::size_t end)> text_between;
};

// Told that the caret of `editor` moved.
using CaretCallback = std::function<void(Sheet& editor, const Caret& caret)>;

// A character with no 8-bit code, where colouring and caret callbacks are
// given 8-bit text: the same offsets, and never a character of CAOS.
inline constexpr char kNoEightBitCode = '\x1A';

class TextEditor;
// Told when the editor's text becomes modified, or unmodified again.
using ModifiedCallback = std::function<void(TextEditor&)>;

struct TextEditorOptions {
  LineColourer colourer;  // none: the text is not coloured
  CaretCallback caret_moved;
  ModifiedCallback modified_changed;
};

class TextEditor final : public TextGadget {
 public:
  explicit TextEditor(TextEditorOptions options = {}) : options_(std::move(options)) { announce(); }
  const char* kind() const override { return "text-editor"; }
  const LineColourer& colourer() const { return options_.colourer; }
  const CaretCallback& caret_moved() const { return options_.caret_moved; }
  const ModifiedCallback& modified_changed() const { return options_.modified_changed; }

 private:
  TextEditorOptions options_;
};

// What an editor's marks show: kLine the whole lines that their ranges
// stand on (an error's line), kPair the ranges themselves (a pair of words
// that belong together).
enum class MarkKind { kLine, kPair };

// A strip of one message between a frame's panes, which does not block: it
// is hidden while it holds no message. Escape in its frame hides it.
class MessageStrip final : public Sheet {
 public:
  MessageStrip() { announce(); }
  const char* kind() const override { return "message-strip"; }
  const std::string& message() const { return message_; }
  void set_message(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

// A line of text along a frame's foot that says how things stand: what
// is open, where commands go, how the last one ended; in UTF-8, as paths
// are. It is always shown.
class StatusLine final : public Sheet {
 public:
  StatusLine() { announce(); }
  const char* kind() const override { return "status-line"; }
  const std::string& status() const { return status_; }
  void set_status(std::string status) { status_ = std::move(status); }

 private:
  std::string status_;
};

class RichTextEditor final : public TextGadget {
 public:
  RichTextEditor() { announce(); }
  const char* kind() const override { return "rich-text-editor"; }
};

class LineEntry;

// What a one-line entry tells: a line entered with Return (the entry is
// emptied then), and Up (`back`) or Down typed in it, which may give the
// line to show in its place.
struct LineEntryOptions {
  std::function<void(LineEntry& entry, const std::string& line)> entered;
  std::function<std::optional<std::string>(LineEntry& entry, bool back, const std::string& line)>
      walked;
};

// A one-line entry of 8-bit text, a console's.
class LineEntry final : public Sheet {
 public:
  explicit LineEntry(LineEntryOptions options) : options_(std::move(options)) { announce(); }
  const char* kind() const override { return "line-entry"; }
  const LineEntryOptions& options() const { return options_; }

 private:
  LineEntryOptions options_;
};

using ActivateCallback = std::function<void(Sheet& gadget)>;

struct PushButtonOptions {
  std::string label;
  ActivateCallback activate_callback;
};

class PushButton final : public Sheet {
 public:
  explicit PushButton(PushButtonOptions options) : options_(std::move(options)) { announce(); }
  const char* kind() const override { return "push-button"; }
  const std::string& label() const { return options_.label; }
  const ActivateCallback& activate_callback() const { return options_.activate_callback; }

 private:
  PushButtonOptions options_;
};

class Layout : public Sheet {
 public:
  const std::vector<std::shared_ptr<Sheet>>& children() const { return children_; }

 protected:
  explicit Layout(std::vector<std::shared_ptr<Sheet>> children) : children_(std::move(children)) {}

 private:
  std::vector<std::shared_ptr<Sheet>> children_;
};

struct LayoutOptions {
  std::vector<std::shared_ptr<Sheet>> children;
};

class RowLayout final : public Layout {
 public:
  explicit RowLayout(LayoutOptions options) : Layout(std::move(options.children)) { announce(); }
  const char* kind() const override { return "row-layout"; }
};

class ColumnLayout final : public Layout {
 public:
  explicit ColumnLayout(LayoutOptions options) : Layout(std::move(options.children)) { announce(); }
  const char* kind() const override { return "column-layout"; }
};

// A column that is shown or hidden as a whole (FrameManager::show_panel);
// hidden, it takes no room. It begins hidden.
class Panel final : public Layout {
 public:
  explicit Panel(LayoutOptions options) : Layout(std::move(options.children)) { announce(); }
  const char* kind() const override { return "panel"; }
  bool shown() const { return shown_; }
  void set_shown(bool shown) { shown_ = shown; }

 private:
  bool shown_ = false;
};

// The frame whose window holds the sheet; throws when it is in none.
SimpleFrame& sheet_frame(const Sheet& sheet);

}  // namespace quorlin::toolkit
