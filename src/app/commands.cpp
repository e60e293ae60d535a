#include "app/commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/aside_send.h"
#include "app/edit_commands.h"
#include "app/file_commands.h"
#include "app/quorlin_frame.h"
#include "app/session_log.h"
#include "app/text_places.h"
#include "base/games.h"
#include "base/thousands.h"
#include "link/exchange.h"
#include "link/port_file.h"
#include "report/report.h"
#include "route/route_to_game.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

// Casts by pointer, so a gadget in some other kind of frame gives a TypeError that can be reported
// instead of a null window.
QuorlinFrame& window_of(toolkit::Sheet& gadget) {
  auto* window = dynamic_cast<QuorlinFrame*>(&toolkit::sheet_frame(gadget));
  if (window == nullptr) {
    throw toolkit::TypeError("the button is not in Quorlin's main window");
  }
  return *window;
}

// The reply in the reply pane, its start only when it is longer than the
// pane shows; what the strip should say of that.
std::string show_reply(QuorlinFrame& window, const std::string& reply) {
  if (reply.size() <= kLongestShownReply) {
    toolkit::set_gadget_value(reply, window.result_pane());
    return {};
  }
  toolkit::set_gadget_value(std::string_view(reply).substr(0, kLongestShownReply),
                            window.result_pane());
  return "the game's reply is " + base::with_thousands(reply.size()) +
         " characters long; the reply pane shows its first " +
         base::with_thousands(kLongestShownReply) +
         ". For all of it, send the command with quorlin-inject, which prints it whole.";
}

// Whether a line of the command begins an event script, which a command
// cannot install.
bool holds_event_script(std::string_view command) {
  for (std::size_t at = 0; at < command.size();) {
    const std::size_t end = std::min(command.find('\n', at), command.size());
    std::string_view line = command.substr(at, end - at);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.size() >= 4 && (line[0] | 0x20) == 's' && (line[1] | 0x20) == 'c' &&
        (line[2] | 0x20) == 'r' && (line[3] | 0x20) == 'p' &&
        (line.size() == 4 || line[4] == ' ' || line[4] == '\t' || line[4] == '\r')) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

// The strip tells what came of the exchange: nothing when all went well.
void tell_outcome(QuorlinFrame& window, std::string_view command,
                  std::optional<std::size_t> placed_at, const link::ExchangeResult& result) {
  const report::CommandReport report = report::command_report(command, result, 0);
  std::string message;
  toolkit::NoticeStyle style = toolkit::NoticeStyle::kWarning;
  if (result.interrupted()) {
    message = report::kCancelled;
  } else if (!result.answered()) {
    message = report.stop;
    // A route that knows more has said where it looked.
    if (result.no_answer_reason.empty()) {
      message += "\nThe command went to " + window.route().where() + ".";
    }
  } else {
    const std::string cut = show_reply(window, result.reply);
    if (result.outcome == link::Outcome::kGameError) {
      const std::string unknown = link::unknown_result_text(result);
      if (!unknown.empty()) {
        message = unknown;
      } else if (report.error) {
        if (placed_at) {
          point_at(window, *placed_at + report.error->offset);
        }
        message = report::placed_error_text(*report.error);
      } else {
        message = report::kGameReportedError;
      }
      if (holds_event_script(command)) {
        message +=
            "\nThe text holds event scripts (scrp), which go to the game as a .cos file: "
            "choose Run > Install .cos (Ctrl+Shift+Enter) to install them.";
      }
    } else if (cut.empty()) {
      style = toolkit::NoticeStyle::kInformation;
    }
    message += (message.empty() || cut.empty() ? "" : "\n") + cut;
  }
  if (!result.late_notice.empty()) {
    message += (message.empty() ? "" : "\n") + result.late_notice;
  }
  toolkit::show_message(window.message_pane(), message, style);
}

}  // namespace

void point_at(QuorlinFrame& window, std::size_t offset) {
  toolkit::set_caret(window.input_pane(), offset);
  toolkit::mark_text(window.input_pane(), toolkit::MarkKind::kLine, {{offset, offset}});
}

void clear_panes(QuorlinFrame& window) {
  toolkit::show_message(window.message_pane(), "");
  // An empty list of ranges takes away the line marks left by an earlier error.
  toolkit::mark_text(window.input_pane(), toolkit::MarkKind::kLine, {});
  toolkit::set_gadget_value("", window.result_pane());
}

std::string send_command(QuorlinFrame& window, const std::string& command,
                         std::optional<std::size_t> placed_at) {
  const auto body = [&window, &command, placed_at] {
    clear_panes(window);
    AsideSend send;
    // Kept as it goes, its file written beside the exchange; kept also when
    // the exchange fails, to be mended and sent again.
    // The console keeps its own lines.
    if (placed_at) {
      window.remember(command);
    }
    link::ExchangeResult result;
    try {
      result = send.run(window, [&window, &command](const std::atomic<bool>* stop) {
        return window.route().exchange(command, link::kWaitLimit, stop);
      });
    } catch (...) {
      window.settle_history();
      throw;
    }
    if (send.closing()) {
      return std::string();
    }
    const std::string ended = report::outcome_words(result, send.took());
    window.show_status(ended);
    tell_outcome(window, command, placed_at, result);
    window.log_exchange(LogEntry{clock_time(), window.route().where(), command_label(command),
                                 ended, result.answered() ? result.reply : std::string()});
    window.settle_history();
    return result.answered() ? result.reply : std::string();
  };
  return toolkit::do_with_busy_cursor(window, toolkit::Cursor::kBusy, body);
}

std::string inject(QuorlinFrame& window) {
  // Read first: a text that cannot be sent leaves the panes as they were.
  return send_command(window, toolkit::gadget_value(window.input_pane()), 0);
}

void inject_selection(QuorlinFrame& window) {
  const std::string text = toolkit::gadget_value(window.input_pane());
  toolkit::TextRange selected = window.frame_manager().selection(window.input_pane());
  selected.end = std::min(selected.end, text.size());
  if (selected.begin >= selected.end) {
    toolkit::show_message(window.message_pane(),
                          "nothing is selected, so nothing was sent; select the CAOS to inject, "
                          "or choose Run > Inject Line (Ctrl+L) for the line at the caret",
                          toolkit::NoticeStyle::kInformation);
    return;
  }
  send_command(window, text.substr(selected.begin, selected.end - selected.begin), selected.begin);
}

void inject_line(QuorlinFrame& window) {
  const std::string text = toolkit::gadget_value(window.input_pane());
  const toolkit::TextRange caret = window.frame_manager().selection(window.input_pane());
  const toolkit::TextRange line = line_at(text, caret.begin);
  const std::string command = text.substr(line.begin, line.end - line.begin);
  if (command.find_first_not_of(" \t\r") == std::string::npos) {
    toolkit::show_message(window.message_pane(),
                          "line " + std::to_string(line_number_at(text, caret.begin)) +
                              " is empty, so nothing was sent; put the caret on the line to "
                              "inject",
                          toolkit::NoticeStyle::kInformation);
    return;
  }
  send_command(window, command, line.begin);
}

void run_console_line(QuorlinFrame& window, const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) {
    return;
  }
  window.console_history().add(line);
  send_command(window, line, std::nullopt);
}

std::string on_inject(toolkit::Sheet& gadget) { return inject(window_of(gadget)); }

void walk_history(QuorlinFrame& window, bool back) {
  // A file's text is the modder's work: an old command never takes its place.
  if (!window.document().path.empty()) {
    toolkit::show_message(window.message_pane(),
                          "Ctrl+Up and Ctrl+Down walk the commands sent before only in a text "
                          "that is no file's, so " +
                              window.document().path +
                              " is left as it is; choose File > New to walk them.",
                          toolkit::NoticeStyle::kInformation);
    return;
  }
  window.settle_history();
  History& history = window.history();
  const std::optional<std::string> shown =
      back ? history.older(toolkit::gadget_value(window.input_pane())) : history.newer();
  if (shown) {
    toolkit::set_gadget_value(*shown, window.input_pane());
    toolkit::set_caret(window.input_pane(), shown->size());
  }
}

void about(QuorlinFrame&) { toolkit::notify_user(kAboutText, {.title = kAboutTitle}); }

void on_about(toolkit::Sheet& gadget) { about(window_of(gadget)); }

namespace {

// The cast is to a reference, so a frame of another kind throws std::bad_cast.
QuorlinFrame& main_window(toolkit::SimpleFrame& frame) {
  return dynamic_cast<QuorlinFrame&>(frame);
}

// A game of the Game menu, by its row of the table of games.
toolkit::MenuItem game_item(const base::Game& row) {
  const std::string game(row.objects);
  const std::string label(row.menu_label);
  return toolkit::radio_item(
      label, [game](toolkit::SimpleFrame& frame) { main_window(frame).choose_game(game); },
      [game](toolkit::SimpleFrame& frame) { return main_window(frame).game() == game; });
}

void ask_game(toolkit::SimpleFrame& frame) {
  QuorlinFrame& window = main_window(frame);
  const std::optional<std::string> game = toolkit::ask_user(
      window, "Other game",
      "The game's name, as its objects bear it (\"Creatures 3\" has \"Creatures 3_mem\"):",
      window.game());
  // Cancel gives nothing and an emptied field gives an empty string; both leave the game
  // unchanged.
  if (game && !game->empty()) {
    window.choose_game(*game);
  }
}

bool is_other_game(toolkit::SimpleFrame& frame) {
  return base::game_named(main_window(frame).game()) == nullptr;
}

toolkit::Menu game_menu() {
  toolkit::Menu menu{"&Game", {}};
  for (const base::Game& row : base::kGames) {
    menu.items.push_back(game_item(row));
  }
  menu.items.push_back(toolkit::radio_item("&Other...", ask_game, is_other_game));
  return menu;
}

toolkit::MenuItem way_item(const std::string& label, route::Way way,
                           std::function<bool(route::RouteChoice&, QuorlinFrame&)> ask) {
  return toolkit::radio_item(
      label,
      [way, ask](toolkit::SimpleFrame& frame) {
        QuorlinFrame& window = main_window(frame);
        route::RouteChoice choice = window.choice();
        choice.way = way;
        if (ask && !ask(choice, window)) {
          return;
        }
        window.change_route(std::move(choice));
      },
      [way](toolkit::SimpleFrame& frame) { return main_window(frame).choice().way == way; });
}

bool ask_prefix(route::RouteChoice& choice, QuorlinFrame& window) {
  const std::optional<std::string> prefix = toolkit::ask_user(
      window, "Game under Wine",
      "The Wine prefix the game runs in (empty: $WINEPREFIX, else ~/.wine):", choice.wine_prefix);
  // Cancel is different from an empty answer, which is kept and stands for the default prefix.
  if (!prefix) {
    return false;
  }
  choice.wine_prefix = *prefix;
  return true;
}

bool ask_port(route::RouteChoice& choice, QuorlinFrame& window) {
  const std::optional<std::string> port =
      toolkit::ask_user(window, "Engine over TCP",
                        "The engine's CAOS port (empty: the port the engine wrote in its file):",
                        choice.port ? std::to_string(*choice.port) : std::string());
  if (!port) {
    return false;
  }
  if (port->empty()) {
    choice.port.reset();
    return true;
  }
  const std::optional<std::uint16_t> number = link::parse_port(*port);
  if (!number) {
    throw std::runtime_error("the port must be a whole number from 1 to 65535, not \"" + *port +
                             "\"; the connection is as it was");
  }
  choice.port = number;
  return true;
}

// Each way that asks something shows what it was told last.
toolkit::Menu connection_menu(const route::RouteChoice& choice) {
  toolkit::Menu menu{"&Connection", {way_item("&Automatic", route::Way::kAutomatic, nullptr)}};
  if (route::has_wine_way()) {
    const std::string prefix =
        choice.wine_prefix.empty() ? "" : " (" + toolkit::label_text(choice.wine_prefix) + ")";
    menu.items.push_back(
        way_item("Game under &Wine" + prefix + "...", route::Way::kWine, ask_prefix));
  }
  const std::string port = choice.port ? " (port " + std::to_string(*choice.port) + ")" : "";
  menu.items.push_back(way_item("Engine over &TCP" + port + "...", route::Way::kTcp, ask_port));
  return menu;
}

}  // namespace

namespace {

// "&1 /home/me/mymod.cos": the number chooses it; a `&` of the path is
// shown as itself.
std::string recent_label(std::size_t number, const std::string& path) {
  return (number < 10 ? "&" + std::to_string(number) : "1&0") + " " + toolkit::label_text(path);
}

toolkit::Menu file_menu(const std::vector<std::string>& recent_files) {
  using toolkit::command_item;
  using toolkit::SimpleFrame;
  toolkit::Menu menu{"&File",
                     {command_item("&New", toolkit::ctrl('N'),
                                   [](SimpleFrame& frame) { new_file(main_window(frame)); }),
                      command_item("&Open...", toolkit::ctrl('O'),
                                   [](SimpleFrame& frame) { open_file(main_window(frame)); }),
                      command_item("&Save", toolkit::ctrl('S'),
                                   [](SimpleFrame& frame) { save_file(main_window(frame)); }),
                      command_item("Save &As...", toolkit::ctrl_shift('S'),
                                   [](SimpleFrame& frame) { save_file_as(main_window(frame)); })}};
  if (!recent_files.empty()) {
    menu.items.push_back(toolkit::separator());
  }
  for (std::size_t k = 0; k < recent_files.size(); ++k) {
    // The action holds its own copy of the path, because the caller's list may change or go away
    // while the menu is in use.
    const std::string path = recent_files[k];
    menu.items.push_back(command_item(recent_label(k + 1, path), {}, [path](SimpleFrame& frame) {
      QuorlinFrame& window = main_window(frame);
      // open_path replaces the text without asking, so the question about unsaved text must come
      // first.
      if (may_leave_text(window, "opening another file")) {
        open_path(window, path);
      }
    }));
  }
  menu.items.push_back(toolkit::separator());
  menu.items.push_back(command_item(
      "&Quit", toolkit::ctrl('Q'), [](SimpleFrame& frame) { frame.frame_manager().close(frame); }));
  return menu;
}

}  // namespace

toolkit::MenuBar main_menus(QuorlinFrame& shown) {
  using toolkit::command_item;
  using toolkit::Key;
  using toolkit::SimpleFrame;
  const auto window = [](SimpleFrame& frame) -> QuorlinFrame& {
    return dynamic_cast<QuorlinFrame&>(frame);
  };
  return {
      file_menu(shown.recent_files()),
      edit_menu(),
      view_menu(),
      {"&Run",
       {command_item("&Inject", toolkit::ctrl(Key::kEnter),
                     [window](SimpleFrame& frame) { inject(window(frame)); }),
        command_item("Inject &Selection", toolkit::ctrl('E'),
                     [window](SimpleFrame& frame) { inject_selection(window(frame)); }),
        command_item("Inject &Line", toolkit::ctrl('L'),
                     [window](SimpleFrame& frame) { inject_line(window(frame)); }),
        toolkit::separator(),
        command_item("Install .&cos", toolkit::ctrl_shift(Key::kEnter),
                     [window](SimpleFrame& frame) { install_cos(window(frame), false); }),
        command_item("Install Script at C&aret", toolkit::ctrl('I'),
                     [window](SimpleFrame& frame) { install_part_at_caret(window(frame)); }),
        command_item("&Remove: Run the Removal Script", toolkit::ctrl_shift('R'),
                     [window](SimpleFrame& frame) { install_cos(window(frame), true); }),
        command_item("Remove &What Went In", {},
                     [window](SimpleFrame& frame) { remove_what_went_in(window(frame)); }),
        toolkit::separator(),
        command_item("&Previous Command", toolkit::ctrl(Key::kUp),
                     [window](SimpleFrame& frame) { walk_history(window(frame), true); }),
        command_item("&Next Command", toolkit::ctrl(Key::kDown),
                     [window](SimpleFrame& frame) { walk_history(window(frame), false); })}},
      game_menu(),
      connection_menu(shown.choice()),
      {"&Help",
       {command_item("&About", {}, [window](SimpleFrame& frame) { about(window(frame)); })}},
  };
}

}  // namespace quorlin::app
