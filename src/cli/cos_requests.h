#pragma once

// The requests that carry a .cos file's parts to the game, in the form its
// route takes (link::ScriptForm), and the way back from a place the game
// names in a request to the place in the file.
//
// On shared memory: one "scrp F G S E" request for each event script, then
// "execute" and the install script. Over TCP: one request of the event
// scripts and the install script as they stand in the file. Either way the
// removal script is a request of its own. Over TCP comments are left out,
// as the engine stops reading at "rscr" at a line's end, even in one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cos_file.h"
#include "link/route.h"

namespace quorlin::cli {

struct CosRequest {
  std::string name;       // "the event script 2 8 53200 12", "the install script"
  std::string text;       // as the route takes it
  std::size_t body = 0;   // where the script's own text begins in `text`
  std::size_t start = 0;  // where the part begins in the file
  struct Piece {
    std::size_t in_text;
    std::size_t in_file;
    std::size_t size;
  };
  std::vector<Piece> pieces;  // which bytes of the file `text` holds
};

// The requests for installing the file (event scripts and install script)
// or, with `removal`, for its removal script; none for parts that hold no
// words (so none for a removal script that is not there). Throws
// CosFileError when a TCP request would hold the engine's end of a request.
std::vector<CosRequest> cos_requests(std::string_view file_text, const CosFile& file,
                                     link::ScriptForm form, bool removal);

// The file's offset for `offset` in the request's text.
std::size_t file_offset(const CosRequest& request, std::size_t offset);

// Where a game's error reply places the error ("... at line 2, column 3"),
// as a position in the script's own text, with the stretch of the reply
// that says so; nothing when it names no line.
struct PlaceInReply {
  TextPosition position;
  bool has_column = false;
  std::size_t begin = 0;  // " at line 2, column 3" in the reply
  std::size_t end = 0;
};
std::optional<PlaceInReply> place_in_reply(std::string_view reply);

// What to tell of the game's error `reply` (as it is to be shown) to
// `request`: the part, the line and column in the file called `file_name`
// (or the part's first line when the game names no place), and the game's
// message without its place in the request, which would mislead.
std::string cos_error_text(const CosRequest& request, std::string_view file_text,
                           std::string_view reply, const std::string& file_name);

}  // namespace quorlin::cli
