// quorlin: the window in which a player sends CAOS to the game.

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/choice_file.h"
#include "app/command_words.h"
#include "app/file_commands.h"
#include "app/history_file.h"
#include "app/options.h"
#include "app/quorlin_frame.h"
#include "app/recent_files.h"
#include "app/window_shape.h"
#include "base/exit_status.h"
#include "base/version.h"
#include "route/route_choice.h"
#include "route/route_to_game.h"
#include "toolkit/last_resort.h"
#include "toolkit/platform.h"

namespace quorlin::app {

// One main window, run until the user closes it.
void main(std::unique_ptr<route::Route> route, const route::RouteChoice& choice,
          const std::vector<std::string>& notices, const std::optional<std::string>& file) {
  // The shape the user left the window in; the first time, the usual one.
  const std::optional<std::string> shape_path = window_shape_path();
  ShapeRead shape;
  if (shape_path) {
    shape = read_window_shape(*shape_path);
  }
  toolkit::FrameOptions options;
  if (shape.kept) {
    options.shape = shape.kept->shape;
  }
  QuorlinFrame frame(options);
  if (shape_path) {
    frame.keep_shape_in(*shape_path, shape.kept);
  }
  frame.tell_at_start(shape.notice);
  frame.set_route(std::move(route));
  frame.set_choice(choice);
  for (const std::string& notice : notices) {
    frame.tell_at_start(notice);
  }
  if (const std::optional<std::string> saved = choice_path()) {
    frame.keep_choice_in(*saved);
  }
  if (const std::optional<std::string> history = history_path()) {
    frame.keep_history_in(*history);
  }
  if (const std::optional<std::string> recent = recent_files_path()) {
    frame.keep_recent_files_in(*recent);
  }
  toolkit::show_frame(frame);
  if (file) {
    open_at_start(frame, *file);
  }
  frame.frame_manager().run(frame);
}

}  // namespace quorlin::app

int main(int argc, char** argv) {
  using namespace quorlin;
  app::Options options;
  try {
    options = app::parse_options(app::command_words(argc, argv));
  } catch (const app::UsageError& error) {
    toolkit::tell_user("quorlin", (std::string(error.what()) + "\nTry 'quorlin --help'.").c_str());
    return base::kExitUsage;
  }
  if (options.help || options.version) {
    std::fputs(options.help ? app::usage().c_str() : "quorlin " QUORLIN_VERSION "\n", stdout);
    return base::kExitAnswered;
  }
  // The last run's choice, unless the command line makes one for this run.
  route::RouteChoice choice = options.route;
  std::vector<std::string> notices;
  std::unique_ptr<route::Route> route;
  const std::optional<std::string> saved = app::choice_path();
  if (saved && choice.way == route::Way::kAutomatic && !choice.game_given) {
    app::ChoiceRead read = app::read_choice(*saved);
    notices.push_back(read.notice);
    if (read.choice) {
      try {
        route = route::route_to_game(*read.choice);
        choice = *read.choice;
      } catch (const std::exception& error) {
        notices.push_back(std::string("the connection chosen last time could not be used (") +
                          error.what() + "); commands go the usual way instead");
      }
    }
  }
  // Wine that cannot be used is told before any window opens.
  try {
    if (!route) {
      route = route::route_to_game(choice);
    }
  } catch (const std::exception& error) {
    toolkit::tell_user("quorlin", error.what());
    return base::kExitError;
  }
  // The toolkit gets the words that are not ours.
  std::vector<char*> words{argv[0]};
  for (std::string& word : options.rest) {
    words.push_back(word.data());
  }
  int count = static_cast<int>(words.size());
  words.push_back(nullptr);
  const toolkit::Platform platform(count, words.data());
  app::main(std::move(route), choice, notices, options.file);
  return base::kExitAnswered;
}
