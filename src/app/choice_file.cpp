#include "app/choice_file.h"
#include "app/state_file.h"
#include "link/port_file.h"

namespace quorlin::app {
namespace {

constexpr const char* kLabel = "the saved connection";

// Indexed by the value of route::Way, in both directions, so the order must match that enum. A new
// way also needs the bound of 3 in choice_of raised.
constexpr const char* kWays[] = {"automatic", "wine", "tcp"};

}  // namespace

std::optional<std::string> choice_path() { return state_path("connection"); }

std::string choice_text(const route::RouteChoice& choice) {
  std::string text;
  if (choice.game_given) {
    text += "game=" + choice.game + "\n";
  }
  text += std::string("way=") + kWays[static_cast<int>(choice.way)] + "\n";
  if (!choice.wine_prefix.empty()) {
    text += "prefix=" + choice.wine_prefix + "\n";
  }
  if (choice.port) {
    text += "port=" + std::to_string(*choice.port) + "\n";
  }
  return text;
}

std::optional<route::RouteChoice> choice_of(std::string_view text) {
  route::RouteChoice choice;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "game" && !value.empty()) {
      choice.game = value;
      choice.game_given = true;
    } else if (key == "way") {
      int way = 0;
      while (way < 3 && value != kWays[way]) {
        ++way;
      }
      if (way == 3) {
        return std::nullopt;
      }
      choice.way = static_cast<route::Way>(way);
    } else if (key == "prefix") {
      choice.wine_prefix = value;
    } else if (key == "port") {
      const std::optional<std::uint16_t> port = link::parse_port(value);
      if (!port) {
        return std::nullopt;
      }
      choice.port = port;
    } else {
      return std::nullopt;
    }
  }
  return choice;
}

ChoiceRead read_choice(const std::string& path) {
  StateRead read = read_state_file(
      kLabel, path, [](std::string_view text) { return choice_of(text).has_value(); });
  ChoiceRead choice;
  // With no text the choice stays as constructed, and only the notice is passed on.
  if (!read.text.empty()) {
    choice.choice = choice_of(read.text);
  }
  choice.notice = std::move(read.notice);
  return choice;
}

void write_choice(const std::string& path, const route::RouteChoice& choice) {
  write_state_file(kLabel, path, choice_text(choice));
}

}  // namespace quorlin::app
