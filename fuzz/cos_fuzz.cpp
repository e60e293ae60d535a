// The .cos file splitter over any file: it must cut it or refuse it, never
// crash; its parts must cover the file exactly, no boundary may fall inside
// a string or a comment, and every request must hold the file's own bytes
// where it says it does.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "caos/cos_file.h"
#include "caos/cos_requests.h"

namespace {

using namespace quorlin::caos;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// Lays the parts end to end in file order. Parts 0 to 10 and 10 to 25 cover a file of 25 bytes; a
// second part beginning at 9 would overlap and one at 11 would leave a gap, and both fail. An
// empty file must have no parts at all.
void check_cover(const CosFile& file, std::size_t size) {
  // The install script may lie in several stretches around the other scripts, so its stretches are
  // taken instead of its start and end.
  std::vector<Stretch> parts = file.install.stretches;
  for (const CosScript& script : file.event_scripts) {
    parts.push_back(Stretch{script.start, script.end});
  }
  if (file.removal) {
    parts.push_back(Stretch{file.removal->start, file.removal->end});
  }
  std::sort(parts.begin(), parts.end(),
            [](const Stretch& a, const Stretch& b) { return a.begin < b.begin; });
  std::size_t at = 0;
  for (const Stretch& part : parts) {
    check(part.begin == at && part.end > part.begin);
    at = part.end;
  }
  check(at == size);
}

void check_boundaries(const CosFile& file) {
  std::vector<std::size_t> boundaries;
  const auto add = [&](const CosScript& script) {
    boundaries.push_back(script.start);
    boundaries.push_back(script.end);
    for (const Stretch& stretch : script.stretches) {
      boundaries.push_back(stretch.begin);
      boundaries.push_back(stretch.end);
    }
  };
  add(file.install);
  for (const CosScript& script : file.event_scripts) {
    add(script);
  }
  if (file.removal) {
    add(*file.removal);
  }
  for (const std::vector<Stretch>* opaque : {&file.comments, &file.strings}) {
    for (const Stretch& stretch : *opaque) {
      for (const std::size_t boundary : boundaries) {
        // A boundary may touch either end of a comment or string but not lie within it: for one
        // from 5 to 9, 5 and 9 pass and 6 to 8 fail.
        check(boundary <= stretch.begin || boundary >= stretch.end);
      }
    }
  }
}

void check_requests(const std::string& text, const CosFile& file, quorlin::caos::ScriptForm form,
                    bool removal) {
  try {
    for (const CosPart& request : cos_requests(text, file, form, removal)) {
      for (const CosPart::Piece& piece : request.pieces) {
        check(request.text.compare(piece.in_text, piece.size, text, piece.in_file, piece.size) ==
              0);
        check(file_offset(request, piece.in_text) == piece.in_file);
      }
    }
  } catch (const CosFileError&) {
    check(form == quorlin::caos::ScriptForm::kWithinText);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CosFile file;
  try {
    file = split_cos_file(text);
  } catch (const CosFileError&) {
    // A refused file is a valid outcome, and leaves no parts to check.
    return 0;
  }
  check_cover(file, text.size());
  check_boundaries(file);
  for (const auto form :
       {quorlin::caos::ScriptForm::kOwnRequests, quorlin::caos::ScriptForm::kWithinText}) {
    check_requests(text, file, form, false);
    check_requests(text, file, form, true);
  }
  return 0;
}
