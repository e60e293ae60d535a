#pragma once

// quorlin-inject --cos: a .cos file's parts sent to the game one exchange
// each, in the form its route takes, with the usual turn, limits and
// late-answer rule for every one.

#include <atomic>
#include <string>
#include <string_view>

#include "route/route.h"

namespace quorlin::cli {

struct CosInjection {
  std::string_view file_text;  // the game's text of the file
  std::string file_name;       // as messages name it: "\"mod.cos\"", "standard input"
  std::string file_label;      // as editors read it before a line: "mod.cos", "-"
  bool removal = false;        // --remove: the removal script alone
  bool dry_run = false;        // print the requests, send nothing
  bool bytes = false;          // --bytes: replies printed unconverted
  bool show_controls = false;  // replies' control characters written \xHH (a terminal)
};

// Sends the parts, printing each reply that holds anything on standard
// output; stops at the first that fails, saying on standard error where in
// the file ("mod.cos:7:3: " and the game's message), which part, and which
// parts had been sent before it.
// Returns the exit status. Throws CosFileError for a file that cannot be
// cut into parts (nothing sent then), and the route's errors after saying
// what had been sent.
int inject_cos(route::Route& route, const CosInjection& injection, const std::atomic<bool>* cancel);

}  // namespace quorlin::cli
