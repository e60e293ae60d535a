#include "report/located_error.h"

#include "caos/error_place.h"
#include "caos/request_line.h"

namespace quorlin::report {

std::optional<LocatedError> command_error(std::string_view sent, std::string_view reply) {
  // The game counts the script's lines after its request's own line.
  const caos::RequestLine first = caos::request_line(sent);
  const std::size_t script = first.ended ? first.body : 0;
  std::optional<caos::ErrorPlace> place = caos::error_place(sent.substr(script), reply);
  if (!place) {
    return std::nullopt;
  }
  const std::size_t offset = script + place->offset;
  return LocatedError{offset, base::position_at(sent, offset), true, place->exact,
                      std::move(place->message)};
}

LocatedError part_error(const caos::CosPart& part, std::string_view file_text,
                        std::string_view reply) {
  const std::string_view script = std::string_view(part.text).substr(part.body);
  std::optional<caos::ErrorPlace> place = caos::error_place(script, reply);
  if (!place) {
    return LocatedError{part.start, part.start_at, false, false,
                        std::string(caos::without_line_ends(reply))};
  }
  const std::size_t offset = caos::file_offset(part, part.body + place->offset);
  return LocatedError{offset, base::position_at(file_text, offset), true, place->exact,
                      std::move(place->message)};
}

std::string line_and_column(const LocatedError& spot) {
  return "line " + std::to_string(spot.at.line) +
         (spot.exact ? ", column " + std::to_string(spot.at.column) : std::string());
}

}  // namespace quorlin::report
