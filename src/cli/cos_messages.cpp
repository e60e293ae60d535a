#include "cli/cos_messages.h"

#include <optional>

#include "base/quoted.h"
#include "cli/error_output.h"
#include "cli/text.h"
#include "report/located_error.h"

namespace quorlin::cli {
namespace {

// The game's message, quoted into ours: its control bytes shown, never played.
constexpr std::size_t kShownOfAMessage = 2000;

}  // namespace

std::string located(std::string_view label, base::TextPosition at, std::string_view message) {
  return std::string(label) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
         ": " + std::string(message);
}

std::string located_error_text(std::string_view label, const report::LocatedError& error,
                               bool as_bytes, base::TextPosition from) {
  return located(label, base::within(from, error.at),
                 base::quoted_safely(as_bytes ? error.message : utf8_of_game_text(error.message),
                                     kShownOfAMessage));
}

std::string cos_error_text(const caos::CosPart& request, std::string_view file_text,
                           std::string_view reply, std::string_view label,
                           const std::string& file_name) {
  const report::LocatedError spot = report::part_error(request, file_text, reply);
  const std::string part =
      kOwnPrefix + ("the game reported that error in " + request.name + " of " + file_name);
  return located(label, spot.at, base::quoted_safely(spot.message, kShownOfAMessage)) + "\n" +
         part + (spot.placed ? "" : ", which begins there (the game's message gives no place)");
}

}  // namespace quorlin::cli
