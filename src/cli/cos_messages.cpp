/*
 * Turns an error reply of the game into a message that points at a line and column of the user's
 * own text. caos::error_place finds an offset within the script that the game read; both builders
 * shift it past the request's opening, then map it to the source. They differ when the reply names
 * no place: a command gives an empty text, and a file's part falls back to its start.
 */
#include "cli/cos_messages.h"

#include <optional>

#include "base/quoted.h"
#include "caos/error_place.h"
#include "link/engine_header.h"

namespace quorlin::cli {
namespace {

// The game's message, quoted into ours: its control bytes shown, never played.
constexpr std::size_t kShownOfAMessage = 2000;

}  // namespace

std::string located(std::string_view label, base::TextPosition at, std::string_view message) {
  return std::string(label) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
         ": " + std::string(message);
}

std::string command_error_text(std::string_view label, std::string_view sent,
                               std::string_view reply, base::TextPosition from) {
  // The game counts the lines of the script, after its request's own line.
  const std::size_t script = link::script_start(sent);
  // The place counts from the script, not from the request, so `script` is added back below before
  // the position is taken.
  const std::optional<caos::ErrorPlace> place = caos::error_place(sent.substr(script), reply);
  if (!place) {
    return {};
  }
  // The position found is relative to the command; base::within combines it with `from`, for a
  // command that does not begin at the top of its source.
  return located(label, base::within(from, base::position_at(sent, script + place->offset)),
                 base::quoted_safely(place->message, kShownOfAMessage));
}

std::string cos_error_text(const caos::CosRequest& request, std::string_view file_text,
                           std::string_view reply, std::string_view label,
                           const std::string& file_name) {
  // request.body is where the header ends, so the game's place is looked up in the script without
  // it.
  const std::string_view script = std::string_view(request.text).substr(request.body);
  const std::optional<caos::ErrorPlace> place = caos::error_place(script, reply);
  const std::string part =
      "quorlin-inject: the game reported that error in " + request.name + " of " + file_name;
  if (!place) {
    return located(label, request.start_at,
                   base::quoted_safely(caos::without_line_ends(reply), kShownOfAMessage)) +
           "\n" + part + ", which begins there (the game's message gives no place)";
  }
  // file_offset expects an offset in the whole request, hence request.body again.
  const base::TextPosition at =
      base::position_at(file_text, caos::file_offset(request, request.body + place->offset));
  return located(label, at, base::quoted_safely(place->message, kShownOfAMessage)) + "\n" + part;
}

}  // namespace quorlin::cli
