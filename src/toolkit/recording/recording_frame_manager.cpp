#include "toolkit/recording/recording_frame_manager.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/editor_view.h"
#include "toolkit/menus.h"

namespace quorlin::toolkit {

void RecordingFrameManager::made(Sheet& sheet) {
  std::string entry = std::string("made ") + sheet.kind();
  if (auto* button = dynamic_cast<PushButton*>(&sheet)) {
    entry += " " + button->label();
  }
  if (!refused_.empty() && refused_ == sheet.kind()) {
    refused_.clear();
    throw std::runtime_error("refused to make a " + std::string(sheet.kind()));
  }
  log_.push_back(entry);
}

void RecordingFrameManager::initialize(SimpleFrame&, const FrameOptions& options) {
  log_.push_back("initialize title=" + options.title.value_or("") +
                 " width=" + (options.width ? std::to_string(*options.width) : "-") +
                 " height=" + (options.height ? std::to_string(*options.height) : "-") +
                 (options.shape ? " shape=" + std::to_string(options.shape->width) + "x" +
                                      std::to_string(options.shape->height)
                                : ""));
  if (options.shape) {
    shape_ = options.shape;
  } else if (options.width && options.height) {
    shape_ = WindowShape{0, 0, *options.width, *options.height, false};
  }
}

void RecordingFrameManager::show(SimpleFrame& frame, Sheet* layout) {
  log_.push_back(std::string("show ") + (layout != nullptr ? layout->kind() : "nothing"));
  log_menus(frame);
}

void RecordingFrameManager::renew_menus(SimpleFrame& frame) {
  log_.push_back("renew menus");
  log_menus(frame);
}

void RecordingFrameManager::log_menus(SimpleFrame& frame) {
  for (const Menu& menu : frame.menu_bar()) {
    std::string entry = "menu " + plain_label(menu.title) + ":";
    for (const MenuItem& item : menu.items) {
      const std::string keys = keystroke_text(item.keystroke);
      entry += item.label.empty()
                   ? " |"
                   : " [" + plain_label(item.label) + (keys.empty() ? "" : " " + keys) + "]";
    }
    log_.push_back(entry);
  }
}

namespace {

const MenuItem& find_item(SimpleFrame& frame, const std::string& menu, const std::string& item) {
  for (const Menu& each : frame.menu_bar()) {
    if (plain_label(each.title) != menu) {
      continue;
    }
    for (const MenuItem& found : each.items) {
      if (!found.label.empty() && plain_label(found.label) == item) {
        return found;
      }
    }
  }
  throw std::invalid_argument("the frame has no item \"" + item + "\" in a menu \"" + menu + "\"");
}

}  // namespace

void RecordingFrameManager::choose_item(SimpleFrame& frame, const std::string& menu,
                                        const std::string& item) {
  choose(frame, find_item(frame, menu, item));
}

bool RecordingFrameManager::press(SimpleFrame& frame, const Keystroke& keystroke) {
  const MenuItem* item = item_for(frame.menu_bar(), keystroke);
  if (item == nullptr) {
    return false;
  }
  choose(frame, *item);
  return true;
}

bool RecordingFrameManager::checked(SimpleFrame& frame, const std::string& menu,
                                    const std::string& item) {
  const MenuItem& found = find_item(frame, menu, item);
  return found.checked && found.checked(frame);
}

void RecordingFrameManager::show_status(StatusLine& line) {
  log_.push_back("status " + line.status());
}

int RecordingFrameManager::run(SimpleFrame&) {
  log_.push_back("run");
  return 0;
}

namespace {

// Every text gadget is shown at once: its text stays in the sheet.
class RecordingView final : public EditorView {
 public:
  RecordingView(TextGadget& gadget, bool& modified, TextRange& selected,
                std::vector<std::string>& log)
      : gadget_(gadget), modified_(modified), selected_(selected), log_(log) {}

  std::string text() override { return gadget_.stored_text(); }
  void set_text(std::string_view text) override {
    gadget_.stored_text() = std::string(text);
    set_modified(true);
  }
  bool modified() override { return modified_; }
  void set_modified(bool modified) override {
    const bool flipped = modified_ != modified;
    modified_ = modified;
    auto* editor = dynamic_cast<TextEditor*>(&gadget_);
    if (flipped && editor != nullptr && editor->modified_changed()) {
      editor->modified_changed()(*editor);
    }
  }
  void set_caret(std::size_t offset) override {
    log_.push_back("caret " + std::to_string(offset));
    selected_ = {offset, offset};
  }
  void select(TextRange range) override {
    log_.push_back("select " + std::to_string(range.begin) + "-" + std::to_string(range.end));
    selected_ = {std::min(range.begin, range.end), std::max(range.begin, range.end)};
  }
  TextRange selection() override { return selected_; }
  void replace(TextRange range, std::string_view text) override {
    std::string& stored = gadget_.stored_text();
    const std::size_t begin = std::min(range.begin, stored.size());
    const std::size_t end = std::clamp(range.end, begin, stored.size());
    stored.replace(begin, end - begin, text);
    selected_ = {begin + text.size(), begin + text.size()};
    log_.push_back("replace " + std::to_string(begin) + "-" + std::to_string(end));
    set_modified(true);
  }
  void append(std::string_view text) override { gadget_.stored_text() += text; }
  void zoom(int step) override { log_.push_back("zoom " + std::to_string(step)); }
  void set_marks(MarkKind kind, const std::vector<TextRange>& ranges) override {
    std::string entry = kind == MarkKind::kLine ? "marks line" : "marks pair";
    for (const TextRange& range : ranges) {
      entry += " " + std::to_string(range.begin) + "-" + std::to_string(range.end);
    }
    log_.push_back(ranges.empty() ? entry + " none" : entry);
  }

 private:
  TextGadget& gadget_;
  bool& modified_;
  TextRange& selected_;
  std::vector<std::string>& log_;
};

}  // namespace

std::unique_ptr<EditorView> RecordingFrameManager::editor_view(Sheet& gadget) {
  return std::make_unique<RecordingView>(dynamic_cast<TextGadget&>(gadget), modified_[&gadget],
                                         selections_[&gadget], log_);
}

void RecordingFrameManager::set_selection(Sheet& editor, TextRange range) {
  selections_[&editor] = range;
}

void RecordingFrameManager::show_panel(Panel& panel) {
  log_.push_back(panel.shown() ? "panel shown" : "panel hidden");
}

void RecordingFrameManager::set_clipboard(const std::string& text) {
  clipboard_ = text;
  log_.push_back("clipboard " + std::to_string(text.size()) + " bytes");
}

void RecordingFrameManager::post(SimpleFrame&, std::function<void()> task) { task(); }

std::optional<WindowShape> RecordingFrameManager::window_shape(SimpleFrame&) { return shape_; }

Answer RecordingFrameManager::ask_save(SimpleFrame&, const std::string& title,
                                       const std::string& question) {
  log_.push_back("ask save changes [" + title + "] " + question);
  if (yes_no_.empty()) {
    return Answer::kCancel;
  }
  const Answer answer = yes_no_.front();
  yes_no_.erase(yes_no_.begin());
  return answer;
}

void RecordingFrameManager::show_message(MessageStrip& strip, NoticeStyle style) {
  static constexpr const char* kStyles[] = {"information", "warning", "error"};
  log_.push_back(strip.message().empty()
                     ? std::string("message hidden")
                     : std::string("message ") + kStyles[static_cast<int>(style)] + " " +
                           strip.message());
}

std::vector<StyledSpan> RecordingFrameManager::spans_of(TextEditor& editor) {
  std::vector<StyledSpan> spans;
  if (!editor.colourer()) {
    return spans;
  }
  const std::string& text = editor.stored_text();
  int state = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::vector<StyledSpan> line;
    state = editor.colourer()(std::string_view(text).substr(start, end - start), state, line);
    for (StyledSpan& span : line) {
      span.range.begin += start;
      span.range.end += start;
      spans.push_back(span);
    }
    start = end + 1;
  }
  return spans;
}

void RecordingFrameManager::close(SimpleFrame& frame) {
  log_.push_back(frame.may_close() ? "close" : "close refused");
}

std::optional<std::string> RecordingFrameManager::next_answer() {
  if (answers_.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.erase(answers_.begin());
  return answer;
}

std::optional<std::string> RecordingFrameManager::ask_file(SimpleFrame&, FileQuestion question,
                                                           const std::string& suggested) {
  log_.push_back(std::string(question == FileQuestion::kOpen ? "ask open" : "ask save") + " [" +
                 suggested + "]");
  return next_answer();
}

Answer RecordingFrameManager::ask_yes_no(SimpleFrame&, const std::string& title,
                                         const std::string& question, bool with_cancel) {
  log_.push_back("ask yes no" + std::string(with_cancel ? " cancel" : "") + " [" + title + "] " +
                 question);
  if (yes_no_.empty()) {
    return with_cancel ? Answer::kCancel : Answer::kNo;
  }
  const Answer answer = yes_no_.front();
  yes_no_.erase(yes_no_.begin());
  return answer;
}

std::optional<std::string> RecordingFrameManager::ask_text(SimpleFrame&, const std::string& title,
                                                           const std::string& question,
                                                           const std::string& initial) {
  log_.push_back("ask [" + title + "] " + question + " [" + initial + "]");
  return next_answer();
}

void RecordingFrameManager::set_cursor(SimpleFrame&, Cursor cursor) {
  log_.push_back(cursor == Cursor::kBusy ? "cursor busy" : "cursor normal");
}

void RecordingFrameManager::notify(const std::string& message, const std::string& title,
                                   NoticeStyle style) {
  static constexpr const char* kStyles[] = {"information", "warning", "error"};
  log_.push_back(std::string("notify ") + kStyles[static_cast<int>(style)] + " [" + title + "] " +
                 message);
}

bool RecordingFrameManager::set_waiting(SimpleFrame&, Waiting* waiting) {
  waiting_ = waiting;
  return true;
}

void RecordingFrameManager::run_beside(SimpleFrame&, const std::function<void()>& work) {
  log_.push_back("wait_aside");
  if (escape_while_waiting_ && waiting_ != nullptr) {
    waiting_->escape();
  }
  work();
}

}  // namespace quorlin::toolkit
