#pragma once

// The requests that carry a .cos file's parts to the game, in the form its
// route takes (ScriptForm), and the way back from an offset in a request
// to the file.
//
// Each event script is a request of its own, in the file's order, then the
// install script; the removal script is a request alone. On shared memory
// an event script is "scrp F G S E" and its body, and the install and
// removal scripts follow "execute". Over TCP each part is its own text, an
// event script with its `scrp` and `endm`; comments are left out there, as
// the engine stops reading at "rscr" at a line's end, even in one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "caos/cos_file.h"
#include "caos/script_form.h"

namespace quorlin::caos {

struct CosPart {
  std::string name;       // "the event script 2 8 53200 12", "the install script"
  std::string text;       // as the route takes it
  std::size_t body = 0;   // where the script's own text begins in `text`
  std::size_t start = 0;  // where the part begins in the file
  TextPosition start_at;  // and where that stands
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
std::vector<CosPart> cos_requests(std::string_view file_text, const CosFile& file, ScriptForm form,
                                  bool removal);

// Where the part begins in the file as the request holds it: its first
// word, or the first comment before it that the request carries.
std::size_t first_offset(const CosPart& request, std::string_view file_text);

// The file's offset for `offset` in the request's text.
std::size_t file_offset(const CosPart& request, std::size_t offset);

}  // namespace quorlin::caos
