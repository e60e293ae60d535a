#include "cli/cos_messages.h"

#include <optional>

#include "base/quoted.h"
#include "cli/error_output.h"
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

std::string spot_text(std::string_view label, const report::LocatedError& spot,
                      base::TextPosition from) {
  return located(label, base::within(from, spot.at),
                 base::quoted_safely(spot.message, kShownOfAMessage));
}

std::string command_error_text(std::string_view label, std::string_view sent,
                               std::string_view reply, base::TextPosition from) {
  const std::optional<report::LocatedError> spot = report::command_error(sent, reply);
  return spot ? spot_text(label, *spot, from) : std::string();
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
