#include "app/quorlin_frame.h"

#include "app/caos_colouring.h"
#include "app/choice_file.h"
#include "app/commands.h"
#include "app/file_commands.h"
#include "app/history_file.h"
#include "app/recent_files.h"
#include "base/games.h"
#include "route/route_to_game.h"
#include "toolkit/commands.h"
#include "toolkit/frame_manager.h"

namespace quorlin::app {

using toolkit::AbstractSheet;
using toolkit::FrameManagerScope;
using toolkit::Sheet;

namespace {

toolkit::FrameOptions with_defaults(const toolkit::FrameOptions& options) {
  toolkit::FrameOptions defaults;
  defaults.title = kWindowTitle;
  defaults.width = kWindowWidth;
  defaults.height = kWindowHeight;
  return toolkit::merge_options(options, defaults);
}

}  // namespace

QuorlinFrame::QuorlinFrame(const toolkit::FrameOptions& options)
    : SimpleFrame(with_defaults(options)) {}

// Returns the sheet in `field`, calling `make` first when the field is empty. The field is set
// only after `make` returns, so if that throws, the next call tries again. The field may hold an
// AbstractSheet of another kind, hence the checked cast at the end.
template <typename Make>
std::shared_ptr<Sheet> QuorlinFrame::pane(std::shared_ptr<AbstractSheet>& field, Make make) {
  toolkit::FrameManager& manager = frame_manager();
  if (!field) {
    std::shared_ptr<Sheet> made;
    {
      const FrameManagerScope scope(&manager);
      made = make();
    }
    field = std::move(made);
  }
  auto sheet = std::dynamic_pointer_cast<Sheet>(field);
  if (!sheet) {
    throw toolkit::TypeError("a pane of the main window holds something that is not a sheet");
  }
  return sheet;
}

Sheet& QuorlinFrame::input_pane() {
  return *pane(input_pane_pane_, [] {
    return std::make_shared<toolkit::TextEditor>(toolkit::TextEditorOptions{
        colour_caos_line, mark_pair_at_caret, [](toolkit::TextEditor& editor) {
          // The status line's mark of unsaved changes.
          if (auto* window = dynamic_cast<QuorlinFrame*>(editor.frame())) {
            // Called without an outcome, so the last one shown stays. An editor outside a
            // QuorlinFrame fails the cast and refreshes nothing.
            window->show_status();
          }
        }});
  });
}

Sheet& QuorlinFrame::inject_pane() {
  return *pane(inject_pane_pane_, [] {
    return std::make_shared<toolkit::PushButton>(toolkit::PushButtonOptions{"Inject", on_inject});
  });
}

Sheet& QuorlinFrame::about_pane() {
  return *pane(about_pane_pane_, [] {
    return std::make_shared<toolkit::PushButton>(toolkit::PushButtonOptions{"About", on_about});
  });
}

Sheet& QuorlinFrame::result_pane() {
  return *pane(result_pane_pane_, [] { return std::make_shared<toolkit::RichTextEditor>(); });
}

Sheet& QuorlinFrame::message_pane() {
  return *pane(message_pane_pane_, [] { return std::make_shared<toolkit::MessageStrip>(); });
}

Sheet& QuorlinFrame::status_pane() {
  return *pane(status_pane_pane_, [] { return std::make_shared<toolkit::StatusLine>(); });
}

Sheet& QuorlinFrame::console_pane() {
  return *pane(console_pane_pane_, [] {
    return std::make_shared<toolkit::LineEntry>(toolkit::LineEntryOptions{
        [](toolkit::LineEntry& entry, const std::string& line) {
          run_console_line(dynamic_cast<QuorlinFrame&>(toolkit::sheet_frame(entry)), line);
        },
        [](toolkit::LineEntry& entry, bool back, const std::string& line) {
          History& history =
              dynamic_cast<QuorlinFrame&>(toolkit::sheet_frame(entry)).console_history();
          return back ? history.older(line) : history.newer();
        }});
  });
}

Sheet& QuorlinFrame::log_pane() {
  return *pane(log_pane_pane_, [] { return std::make_shared<toolkit::RichTextEditor>(); });
}

toolkit::Panel& QuorlinFrame::console_panel() {
  if (!console_panel_pane_) {
    console_pane();
    log_pane();
    const FrameManagerScope scope(&frame_manager());
    console_panel_pane_ = std::make_shared<toolkit::Panel>(
        toolkit::LayoutOptions{{std::dynamic_pointer_cast<Sheet>(console_pane_pane_),
                                std::dynamic_pointer_cast<Sheet>(log_pane_pane_)}});
  }
  return dynamic_cast<toolkit::Panel&>(*console_panel_pane_);
}

void QuorlinFrame::show_console(bool shown) {
  toolkit::Panel& panel = console_panel();
  panel.set_shown(shown);
  frame_manager().show_panel(panel);
}

bool QuorlinFrame::console_shown() { return console_panel().shown(); }

void QuorlinFrame::log_exchange(LogEntry entry) {
  frame_manager().append(log_pane(), session_log_.add(std::move(entry)));
}

void QuorlinFrame::keep_shape_in(std::string path, const std::optional<KeptShape>& kept) {
  shape_path_ = std::move(path);
  if (kept) {
    console_panel().set_shown(kept->console_shown);
  }
}

toolkit::MenuBar QuorlinFrame::frame_menus() { return main_menus(*this); }

bool QuorlinFrame::may_close() {
  try {
    if (!may_leave_text(*this, "closing")) {
      return false;
    }
  } catch (const std::exception& error) {
    toolkit::tell_frame_error(*this, error.what());
    return false;
  }
  if (!shape_path_.empty()) {
    if (const std::optional<toolkit::WindowShape> shape = frame_manager().window_shape(*this)) {
      try {
        write_window_shape(shape_path_, KeptShape{*shape, console_shown()});
      } catch (const std::runtime_error&) {
        // The window closes all the same; it opens as it did this time.
      }
    }
  }
  return true;
}

void QuorlinFrame::files_dropped(const std::vector<std::string>& paths) {
  try {
    open_dropped(*this, paths);
  } catch (const std::exception& error) {
    toolkit::tell_frame_error(*this, error.what());
  }
}

void QuorlinFrame::keep_recent_files_in(std::string path) {
  HistoryRead read = read_state_list(kRecentFilesLabel, path);
  recent_files_ = std::move(read.entries);
  // The file may list more than the limit; the newest come first, so the cut takes the oldest.
  if (recent_files_.size() > kMostRecentFiles) {
    recent_files_.resize(kMostRecentFiles);
  }
  recent_path_ = std::move(path);
  tell_at_start(read.notice);
}

void QuorlinFrame::add_recent_file(const std::string& path) {
  // A line a file: a name with a line break in it is not listed.
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) {
    return;
  }
  const auto add = [&path](std::vector<std::string>& files) {
    std::erase(files, path);
    files.insert(files.begin(), path);
    if (files.size() > kMostRecentFiles) {
      files.resize(kMostRecentFiles);
    }
  };
  add(recent_files_);
  if (!recent_path_.empty()) {
    try {
      // Another window's files since this one read the list are kept too.
      recent_files_ = update_state_list(kRecentFilesLabel, recent_path_, add);
    } catch (const std::runtime_error& error) {
      recent_path_.clear();
      toolkit::show_message(message_pane(),
                            std::string(error.what()) + "; the list holds until the window closes",
                            toolkit::NoticeStyle::kWarning);
    }
  }
  renew_menus();
}

void QuorlinFrame::keep_history_in(std::string path) {
  HistoryRead read = read_history(path);
  history_ = History(std::move(read.entries));
  history_path_ = std::move(path);
  tell_at_start(read.notice);
}

void QuorlinFrame::tell_at_start(const std::string& notice) {
  if (notice.empty()) {
    return;
  }
  // Notices add up, one to a line. A strip that is already there gets the whole text at once;
  // otherwise frame_layout hands it over.
  start_notice_ += (start_notice_.empty() ? "" : "\n") + notice;
  if (message_pane_pane_) {
    dynamic_cast<toolkit::MessageStrip&>(message_pane()).set_message(start_notice_);
  }
}

void QuorlinFrame::remember(const std::string& command) {
  settle_history();
  const std::string entry = history_entry(command);
  history_.add(entry);
  if (history_path_.empty()) {
    return;
  }
  // Merged with what other windows have kept since, and walked as one.
  history_written_ = std::async(
      std::launch::async, [path = history_path_, entry] { return add_to_history(path, entry); });
}

void QuorlinFrame::settle_history() {
  if (!history_written_.valid()) {
    return;
  }
  try {
    history_ = History(history_written_.get());
  } catch (const std::runtime_error& error) {
    // Said once: the commands are kept for this run only from now on.
    history_path_.clear();
    toolkit::MessageStrip& strip = dynamic_cast<toolkit::MessageStrip&>(message_pane());
    toolkit::show_message(strip,
                          strip.message() + (strip.message().empty() ? "" : "\n") + error.what() +
                              "; this run's commands are kept until the window closes",
                          toolkit::NoticeStyle::kWarning);
  }
}

void QuorlinFrame::set_choice(route::RouteChoice choice) { choice_ = std::move(choice); }

void QuorlinFrame::change_route(route::RouteChoice choice) {
  set_route(route::route_to_game(choice));
  set_choice(std::move(choice));
  show_status();
  // The Connection menu shows the port or prefix chosen.
  renew_menus();
  if (choice_path_.empty()) {
    return;
  }
  try {
    write_choice(choice_path_, choice_);
  } catch (const std::runtime_error& error) {
    choice_path_.clear();
    toolkit::show_message(message_pane(),
                          std::string(error.what()) + "; the choice holds until the window closes",
                          toolkit::NoticeStyle::kWarning);
  }
}

void QuorlinFrame::choose_game(const std::string& game) {
  // A copy of the present choice, so that only the game changes and the way to reach it stays.
  route::RouteChoice choice = choice_;
  choice.game = game;
  choice.game_given = true;
  change_route(std::move(choice));
}

std::string QuorlinFrame::status_text() const {
  const std::string game = base::shown_name(choice_.game);
  std::string file;
  if (!document_.path.empty()) {
    const std::size_t slash = document_.path.find_last_of("/\\");
    const bool changed =
        input_pane_pane_ && frame_manager().modified(dynamic_cast<Sheet&>(*input_pane_pane_));
    file = "File: " + document_.path.substr(slash == std::string::npos ? 0 : slash + 1) +
           (changed ? "*" : "") + "  |  ";
  }
  return file + "Game: " + game + "  |  To: " + route_->where() +
         (!progress_.empty()      ? "  |  " + progress_
          : last_outcome_.empty() ? ""
                                  : "  |  Last: " + last_outcome_);
}

void QuorlinFrame::show_status(const std::string& last) {
  if (!last.empty()) {
    last_outcome_ = last;
  }
  progress_.clear();
  toolkit::show_status(status_pane(), status_text());
}

void QuorlinFrame::show_progress(const std::string& progress) {
  progress_ = progress;
  toolkit::show_status(status_pane(), status_text());
}

toolkit::MessageStrip* QuorlinFrame::message_strip() {
  return dynamic_cast<toolkit::MessageStrip*>(&message_pane());
}

Sheet* QuorlinFrame::frame_layout() {
  if (layout_field()) {
    return layout_field().get();
  }
  std::shared_ptr<Sheet> column;
  {
    const FrameManagerScope scope(&frame_manager());
    input_pane();
    inject_pane();
    about_pane();
    auto row = std::make_shared<toolkit::RowLayout>(
        toolkit::LayoutOptions{{std::dynamic_pointer_cast<Sheet>(inject_pane_pane_),
                                std::dynamic_pointer_cast<Sheet>(about_pane_pane_)}});
    message_pane();
    result_pane();
    status_pane();
    console_panel();
    column = std::make_shared<toolkit::ColumnLayout>(
        toolkit::LayoutOptions{{std::dynamic_pointer_cast<Sheet>(input_pane_pane_), row,
                                std::dynamic_pointer_cast<Sheet>(message_pane_pane_),
                                std::dynamic_pointer_cast<Sheet>(result_pane_pane_),
                                std::dynamic_pointer_cast<Sheet>(console_panel_pane_),
                                std::dynamic_pointer_cast<Sheet>(status_pane_pane_)}});
  }
  set_layout_field(column);
  // Shown when the window is made.
  dynamic_cast<toolkit::StatusLine&>(status_pane()).set_status(status_text());
  dynamic_cast<toolkit::MessageStrip&>(message_pane()).set_message(start_notice_);
  return column.get();
}

}  // namespace quorlin::app
