#include "caos/cos_requests.h"

#include <algorithm>

namespace quorlin::caos {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class RequestWriter {
 public:
  RequestWriter(std::string_view file_text, const CosFile& file, bool drop_comments)
      : file_text_(file_text), file_(file), drop_comments_(drop_comments) {}

  CosPart start(std::string name, std::string header, const CosScript& script) const {
    CosPart request;
    request.name = std::move(name);
    request.text = std::move(header);
    request.body = request.text.size();
    request.start = script.start;
    request.start_at = script.start_at;
    return request;
  }

  void add(CosPart& request, Stretch stretch) const {
    std::size_t at = stretch.begin;
    if (drop_comments_) {
      // The comments are in the file's order: the first that may overlap.
      auto comment =
          std::lower_bound(file_.comments.begin(), file_.comments.end(), stretch.begin,
                           [](const Stretch& c, std::size_t offset) { return c.end <= offset; });
      for (; comment != file_.comments.end() && comment->begin < stretch.end; ++comment) {
        add_piece(request, at, std::max(at, comment->begin));
        at = std::max(at, comment->end);
      }
    }
    add_piece(request, at, stretch.end);
  }

 private:
  void add_piece(CosPart& request, std::size_t begin, std::size_t end) const {
    if (end <= begin) {
      return;
    }
    // Where a script was left out between two words, they stay apart.
    if (request.text.size() > request.body && !is_space(request.text.back()) &&
        !is_space(file_text_[begin])) {
      request.text += ' ';
    }
    request.pieces.push_back(CosPart::Piece{request.text.size(), begin, end - begin});
    request.text.append(file_text_.substr(begin, end - begin));
  }

  std::string_view file_text_;
  const CosFile& file_;
  bool drop_comments_;
};

// A line end after "rscr" inside a TCP request would end it there.
void check_tcp_request(const CosPart& request, std::string_view file_text) {
  const std::size_t end = request.text.find(kEndOfTcpRequest);
  if (end != std::string::npos) {
    throw CosFileError(base::position_at(file_text, file_offset(request, end)),
                       "\"rscr\" at the end of a line here would end the request early, as "
                       "the engine stops reading there; put a space after it or move it");
  }
}

}  // namespace

std::vector<CosPart> cos_requests(std::string_view file_text, const CosFile& file, ScriptForm form,
                                  bool removal) {
  if (removal && (!file.removal || !file.removal->has_words)) {
    return {};
  }
  const bool tcp = form == ScriptForm::kWithinText;
  const RequestWriter writer(file_text, file, tcp);
  std::vector<CosPart> requests;
  const auto add_script = [&](const CosScript& script, std::string name, std::string header) {
    CosPart request = writer.start(std::move(name), std::move(header), script);
    for (const Stretch& stretch : script.stretches) {
      writer.add(request, stretch);
    }
    requests.push_back(std::move(request));
  };
  if (removal) {
    add_script(*file.removal, "the removal script", tcp ? "" : "execute\n");
  } else {
    for (const CosScript& script : file.event_scripts) {
      const std::string name = "the event script " + script.classifier;
      if (tcp) {
        CosPart request = writer.start(name, "", script);
        writer.add(request, Stretch{script.start, script.end});
        requests.push_back(std::move(request));
      } else {
        add_script(script, name, "scrp " + script.classifier + "\n");
      }
    }
    if (file.install.has_words) {
      add_script(file.install, "the install script", tcp ? "" : "execute\n");
    }
  }
  if (tcp) {
    for (const CosPart& request : requests) {
      check_tcp_request(request, file_text);
    }
  }
  return requests;
}

std::size_t first_offset(const CosPart& request, std::string_view file_text) {
  for (const CosPart::Piece& piece : request.pieces) {
    const std::string_view held = file_text.substr(piece.in_file, piece.size);
    const std::size_t word = held.find_first_not_of(" \t\r\n\f\v");
    if (word != std::string_view::npos) {
      return std::min(request.start, piece.in_file + word);
    }
  }
  return request.start;
}

std::size_t file_offset(const CosPart& request, std::size_t offset) {
  const auto after = std::upper_bound(
      request.pieces.begin(), request.pieces.end(), offset,
      [](std::size_t value, const CosPart::Piece& piece) { return value < piece.in_text; });
  if (after == request.pieces.begin()) {
    return request.start;
  }
  const CosPart::Piece& found = *(after - 1);
  return found.in_file + std::min(offset - found.in_text, found.size);
}

}  // namespace quorlin::caos
