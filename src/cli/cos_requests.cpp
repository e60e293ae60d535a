/*
 * Builds the requests for a cut-up file and maps places in them back to the file. A writer copies
 * byte ranges of the file into a request and records for each copied piece where it stands in both
 * texts. Those records let an error reply be traced: the line and column in the reply become an
 * offset in the request, then an offset in the file, then a line and column there. So text copied
 * from the file must go in through the writer, or the mapping would be off.
 */
#include "cli/cos_requests.h"

#include <algorithm>
#include <charconv>

#include "base/quoted.h"
#include "link/tcp_route.h"

namespace quorlin::cli {
namespace {

// The game's message, quoted into ours: its control bytes shown, never played.
constexpr std::size_t kShownOfAMessage = 2000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keeps a view of the text and a reference to the cut file, so both must outlive it.
class RequestWriter {
 public:
  RequestWriter(std::string_view file_text, const CosFile& file, bool drop_comments)
      : file_text_(file_text), file_(file), drop_comments_(drop_comments) {}

  CosRequest start(std::string name, std::string header, std::size_t start) {
    CosRequest request;
    request.name = std::move(name);
    request.text = std::move(header);
    // Marks where the file's text begins: 8 after "execute\n", 0 with no header. Lines in the
    // game's replies are counted from here.
    request.body = request.text.size();
    request.start = start;
    return request;
  }

  // Copies the stretch, stepping over comments when they are to be dropped: stretch [0, 20) with a
  // comment at [5, 9) gives the pieces [0, 5) and [9, 20). This relies on the comments being in
  // file order.
  void add(CosRequest& request, Stretch stretch) const {
    std::size_t at = stretch.begin;
    for (const Stretch& comment : file_.comments) {
      if (!drop_comments_ || comment.end <= at || comment.begin >= stretch.end) {
        continue;
      }
      // A comment that begins before `at` would give a reversed range; std::max makes it empty,
      // and add_piece() ignores it.
      add_piece(request, at, std::max(at, comment.begin));
      at = std::max(at, comment.end);
    }
    add_piece(request, at, stretch.end);
  }

 private:
  void add_piece(CosRequest& request, std::size_t begin, std::size_t end) const {
    if (end <= begin) {
      return;
    }
    // Where a script was left out between two words, they stay apart.
    if (request.text.size() > request.body && !is_space(request.text.back()) &&
        !is_space(file_text_[begin])) {
      // This space belongs to no piece. It is added before the piece is recorded, so that in_text
      // points at the piece's own first byte.
      request.text += ' ';
    }
    request.pieces.push_back(CosRequest::Piece{request.text.size(), begin, end - begin});
    request.text.append(file_text_.substr(begin, end - begin));
  }

  std::string_view file_text_;
  const CosFile& file_;
  bool drop_comments_;
};

// A line end after "rscr" inside a TCP request would end it there.
void check_tcp_request(const CosRequest& request, std::string_view file_text) {
  // Searched in the finished request, because dropping a comment can bring a word's end and the
  // line feed together. The search goes by bytes, so a longer word with that ending is caught as
  // well.
  const std::size_t end = request.text.find(link::kEndOfRequest);
  if (end != std::string::npos) {
    throw CosFileError("line " +
                       std::to_string(position_at(file_text, file_offset(request, end)).line) +
                       ": \"rscr\" at the end of a line here would end the request early, as "
                       "the engine stops reading there; put a space after it or move it");
  }
}

// Gives at most one request: the removal script, or the file's text before rscr with the event
// scripts in their places. With `removal` set, file.removal must hold a value, which
// cos_requests() checks.
std::vector<CosRequest> tcp_requests(std::string_view file_text, const CosFile& file,
                                     bool removal) {
  RequestWriter writer(file_text, file, true);
  std::vector<CosRequest> requests;
  if (removal) {
    CosRequest request = writer.start("the removal script", "", file.removal->start);
    for (const Stretch& stretch : file.removal->stretches) {
      writer.add(request, stretch);
    }
    requests.push_back(std::move(request));
  } else if (file.install.has_words || !file.event_scripts.empty()) {
    const std::size_t end = file.removal ? file.removal->start : file_text.size();
    // The end of the text stands for "no install words", so std::min settles on the first event
    // script. With install words at 40 and an event script at 12, the start is 12.
    std::size_t start = file.install.has_words ? file.install.start : file_text.size();
    if (!file.event_scripts.empty()) {
      start = std::min(start, file.event_scripts[0].start);
    }
    CosRequest request =
        writer.start(file.event_scripts.empty() ? "the install script"
                                                : "the install script and its event scripts",
                     "", start);
    // The range is taken whole instead of by install.stretches, which leave the event scripts out.
    writer.add(request, Stretch{0, end});
    requests.push_back(std::move(request));
  }
  for (const CosRequest& request : requests) {
    check_tcp_request(request, file_text);
  }
  return requests;
}

// Gives one request per script, event scripts first and the install script last, so that the
// install script's commands come after the event scripts they may rely on. As in tcp_requests(),
// `removal` needs file.removal to be set.
std::vector<CosRequest> own_requests(std::string_view file_text, const CosFile& file,
                                     bool removal) {
  RequestWriter writer(file_text, file, false);
  std::vector<CosRequest> requests;
  const auto add_script = [&](const CosScript& script, std::string name, std::string header) {
    CosRequest request = writer.start(std::move(name), std::move(header), script.start);
    for (const Stretch& stretch : script.stretches) {
      writer.add(request, stretch);
    }
    requests.push_back(std::move(request));
  };
  if (removal) {
    add_script(*file.removal, "the removal script", "execute\n");
    return requests;
  }
  for (const CosScript& script : file.event_scripts) {
    // The header's line feed puts the body on a line of its own; the stretches hold no endm.
    add_script(script, "the event script " + script.classifier, "scrp " + script.classifier + "\n");
  }
  if (file.install.has_words) {
    add_script(file.install, "the install script", "execute\n");
  }
  return requests;
}

// Reads a whole number from 1 up and moves `at` past it. On a missing, zero, negative or
// overflowing number `at` stays where it was, so the caller can carry on from there.
std::optional<int> number_at(std::string_view text, std::size_t& at) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc() || value < 1) {
    return std::nullopt;
  }
  at = static_cast<std::size_t>(end - text.data());
  return value;
}

}  // namespace

std::vector<CosRequest> cos_requests(std::string_view file_text, const CosFile& file,
                                     link::ScriptForm form, bool removal) {
  // Makes it sure that both builders may read file.removal, and gives no requests for a removal
  // script without words.
  if (removal && (!file.removal || !file.removal->has_words)) {
    return {};
  }
  return form == link::ScriptForm::kWithinText ? tcp_requests(file_text, file, removal)
                                               : own_requests(file_text, file, removal);
}

// Finds the last piece that begins at or before the offset. With pieces of 10 bytes at 8 (file 20)
// and 5 bytes at 19 (file 50), offset 21 is file offset 52. Offset 18, the space put between them,
// is held at the first piece's end, 30. An offset in the header comes before the pieces and gives
// the request's start.
std::size_t file_offset(const CosRequest& request, std::size_t offset) {
  const CosRequest::Piece* found = nullptr;
  for (const CosRequest::Piece& piece : request.pieces) {
    if (piece.in_text > offset) {
      break;
    }
    found = &piece;
  }
  if (found == nullptr) {
    return request.start;
  }
  return found->in_file + std::min(offset - found->in_text, found->size);
}

std::optional<PlaceInReply> place_in_reply(std::string_view reply) {
  constexpr std::string_view kLine = "line ";
  // Goes backwards, so the last "line N" in the reply wins, and a "line " without a number is
  // passed over. At 0 the search must stop, since at - 1 would wrap around.
  for (std::size_t at = reply.rfind(kLine); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : reply.rfind(kLine, at - 1)) {
    std::size_t end = at + kLine.size();
    const std::optional<int> line = number_at(reply, end);
    if (!line) {
      continue;
    }
    PlaceInReply place;
    place.position.line = *line;
    constexpr std::string_view kColumn = ", column ";
    if (reply.substr(end, kColumn.size()) == kColumn) {
      // A copy, so that when no number follows ", column " the place still ends right after the
      // line number.
      std::size_t column_end = end + kColumn.size();
      if (const std::optional<int> column = number_at(reply, column_end)) {
        place.position.column = *column;
        place.has_column = true;
        end = column_end;
      }
    }
    constexpr std::string_view kAt = " at ";
    place.begin =
        at >= kAt.size() && reply.substr(at - kAt.size(), kAt.size()) == kAt ? at - kAt.size() : at;
    place.end = end;
    return place;
  }
  return std::nullopt;
}

std::string cos_error_text(const CosRequest& request, std::string_view file_text,
                           std::string_view reply, const std::string& file_name) {
  std::string message(reply);
  // Trailing line ends go before the place is looked up, so its begin and end are valid for the
  // message that is cut below.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  const std::optional<PlaceInReply> place = place_in_reply(message);
  if (!place) {
    return "the game reported an error in " + request.name + ", from line " +
           std::to_string(position_at(file_text, request.start).line) + " of " + file_name +
           " (the game's message gives no place): " +
           base::quoted_safely(message, kShownOfAMessage);
  }
  const std::string_view script = std::string_view(request.text).substr(request.body);
  // The line and column become an offset in the script, request.body makes it one in the request,
  // and file_offset() one in the file.
  const TextPosition at = position_at(
      file_text, file_offset(request, request.body + offset_of(script, place->position)));
  // The game's line counts from the start of the script and would contradict the file's line given
  // in this message.
  message.erase(place->begin, place->end - place->begin);
  return "the game reported an error in " + request.name + ", at line " + std::to_string(at.line) +
         (place->has_column ? ", column " + std::to_string(at.column) : std::string()) + " of " +
         file_name + ": " + base::quoted_safely(message, kShownOfAMessage);
}

}  // namespace quorlin::cli
