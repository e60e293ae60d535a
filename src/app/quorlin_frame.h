#pragma once

// The main window: its menus, an input editor that colours CAOS, a row
// with the Inject and About buttons, a message strip, a result editor, a
// panel with a console and the session's log (hidden until View shows
// it), and a status line. Each pane is made on first use and kept for the
// frame's life; the layout is made on the toolkit's first request.

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/file_store.h"
#include "app/history.h"
#include "app/session_log.h"
#include "app/text_file.h"
#include "app/window_shape.h"
#include "route/route.h"
#include "route/route_choice.h"
#include "toolkit/frame.h"
#include "toolkit/sheet.h"

namespace quorlin::app {

inline constexpr const char* kWindowTitle = "Quorlin for Creatures Adventures";
inline constexpr int kWindowWidth = 400;
inline constexpr int kWindowHeight = 250;

// The file that the input pane's text is kept in: none (an empty path)
// until it is opened or saved.
struct Document {
  std::string path;
  TextForm form;
  std::optional<FileStamp> stamp;  // as it was read or written here
};

class QuorlinFrame final : public toolkit::SimpleFrame {
 public:
  // A creator's title, width or height wins over the defaults above.
  explicit QuorlinFrame(const toolkit::FrameOptions& options = {});

  toolkit::Sheet* frame_layout() override;
  toolkit::MessageStrip* message_strip() override;
  toolkit::MenuBar frame_menus() override;
  // Asks first when unsaved text would be lost.
  bool may_close() override;
  void files_dropped(const std::vector<std::string>& paths) override;

  const Document& document() const { return document_; }
  void set_document(Document document) { document_ = std::move(document); }
  // The files opened or saved last, newest first, which the File menu lists.
  const std::vector<std::string>& recent_files() const { return recent_files_; }
  // Keeps them in `path` across runs; what could not be read there is said
  // as the history's is.
  void keep_recent_files_in(std::string path);
  void add_recent_file(const std::string& path);

  // Where Inject sends its command: straight to the game's objects until
  // another way is set, which the window keeps until the next is set (the
  // Game and Connection menus set one, which take no input while an
  // exchange is aside).
  route::Route& route() { return *route_; }
  void set_route(std::unique_ptr<route::Route> route) { route_ = std::move(route); }
  // The game whose objects the route reaches, by the name its objects bear.
  const std::string& game() const { return choice_.game; }
  // The choice that the route was made from, which the Game menu changes.
  void set_choice(route::RouteChoice choice);
  const route::RouteChoice& choice() const { return choice_; }
  // Sends the next commands by `choice`'s route, and says so in the status
  // line. Throws when that route cannot be made, keeping the one before.
  void change_route(route::RouteChoice choice);
  // The same way, to `game` (by its objects' name).
  void choose_game(const std::string& game);

  // The commands injected, kept in `path` across runs once this is called;
  // what could not be read there is said in the strip when it is shown.
  History& history() { return history_; }
  void keep_history_in(std::string path);
  // Keeps each game and connection chosen in the menus in `path`, for the
  // next run.
  void keep_choice_in(std::string path) { choice_path_ = std::move(path); }
  // Said in the strip when the window is shown (or now, once it is).
  void tell_at_start(const std::string& notice);
  // Keeps `command` as the newest entry, and when the history is kept in a
  // file, begins to write it there on a thread of its own, so that the
  // disk never delays a send.
  void remember(const std::string& command);
  // Waits for the write that remember began, if any, and takes the history
  // as written, merged with other windows'; a failure to write is said
  // once in the strip. Called on the window's thread.
  void settle_history();

  // The shape the window opens in and the console's panel shown, kept in
  // `path` as the user leaves them when the window closes.
  void keep_shape_in(std::string path, const std::optional<KeptShape>& kept);

  // The console's own commands, walked with Up and Down in it.
  History& console_history() { return console_history_; }
  // Every exchange of the session, which the log pane shows.
  SessionLog& session_log() { return session_log_; }
  // Keeps the entry in the log and shows it in the log pane.
  void log_exchange(LogEntry entry);
  // Shows or hides the console and the log.
  void show_console(bool shown);
  bool console_shown();

  // What Find looked for last, which Find Next looks for again.
  std::string& found_text() { return found_text_; }
  // After an install that stopped part way: what went in, which Remove
  // What Went In takes out again.
  struct TakenIn {
    std::vector<std::string> scripts;  // "scrp F G S E" of each event script
    bool file_has_removal = false;
  };
  std::optional<TakenIn>& taken_in() { return taken_in_; }

  // Shows the game, where commands go, and `last`, how the last exchange
  // ended (kept when empty), in the status line.
  void show_status(const std::string& last = {});
  // Shows how a long send is going in place of how the last one ended,
  // until the next show_status.
  void show_progress(const std::string& progress);
  std::string status_text() const;

  // Each makes its pane on first use. Throws toolkit::TypeError when the
  // field holds something that is not a sheet.
  toolkit::Sheet& input_pane();
  toolkit::Sheet& inject_pane();
  toolkit::Sheet& about_pane();
  toolkit::Sheet& result_pane();
  toolkit::Sheet& message_pane();
  toolkit::Sheet& status_pane();
  toolkit::Sheet& console_pane();
  toolkit::Sheet& log_pane();
  toolkit::Panel& console_panel();

  const std::shared_ptr<toolkit::AbstractSheet>& input_pane_pane() const {
    return input_pane_pane_;
  }
  const std::shared_ptr<toolkit::AbstractSheet>& inject_pane_pane() const {
    return inject_pane_pane_;
  }
  const std::shared_ptr<toolkit::AbstractSheet>& result_pane_pane() const {
    return result_pane_pane_;
  }
  const std::shared_ptr<toolkit::AbstractSheet>& about_pane_pane() const {
    return about_pane_pane_;
  }
  void set_input_pane_pane(std::shared_ptr<toolkit::AbstractSheet> pane) {
    input_pane_pane_ = std::move(pane);
  }
  void set_inject_pane_pane(std::shared_ptr<toolkit::AbstractSheet> pane) {
    inject_pane_pane_ = std::move(pane);
  }
  void set_result_pane_pane(std::shared_ptr<toolkit::AbstractSheet> pane) {
    result_pane_pane_ = std::move(pane);
  }
  void set_about_pane_pane(std::shared_ptr<toolkit::AbstractSheet> pane) {
    about_pane_pane_ = std::move(pane);
  }
  const std::shared_ptr<toolkit::AbstractSheet>& message_pane_pane() const {
    return message_pane_pane_;
  }

 private:
  template <typename Make>
  std::shared_ptr<toolkit::Sheet> pane(std::shared_ptr<toolkit::AbstractSheet>& field, Make make);

  std::shared_ptr<toolkit::AbstractSheet> input_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> inject_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> result_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> about_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> message_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> status_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> console_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> log_pane_pane_;
  std::shared_ptr<toolkit::AbstractSheet> console_panel_pane_;
  History console_history_;
  SessionLog session_log_;
  std::string found_text_;
  std::optional<TakenIn> taken_in_;
  std::string shape_path_;
  route::RouteChoice choice_;
  std::string last_outcome_;
  std::string progress_;
  History history_;
  std::string history_path_;
  // The write that remember began, not yet settled.
  std::future<std::vector<std::string>> history_written_;
  std::string start_notice_;
  std::string choice_path_;
  Document document_;
  std::vector<std::string> recent_files_;
  std::string recent_path_;
  std::unique_ptr<route::Route> route_ = std::make_unique<route::DirectRoute>(link::kGameNames);
};

}  // namespace quorlin::app
