#pragma once

// Many commands in one run of quorlin-inject, all through the one route
// made for it: --each sends each line (or 0-ended record) of a stream as a
// command of its own; --watch sends one command again and again.

#include <atomic>
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "route/route.h"

namespace quorlin::cli {

// Reads commands from `input` (named `input_name` in messages) one at a
// time, as they come, and sends each as soon as it is whole; prints each
// reply and its end. Returns the exit status: the first failure's, or with
// --keep-going the highest met; an interrupt ends the run with its own.
int inject_each(route::Route& route, const Options& options, std::FILE* input,
                const std::string& input_name, std::atomic<bool>& cancel);

// Sends `text` every options.watch_ms milliseconds, never two at once,
// printing each reply with its time, until `cancel` is set: then 0. An
// error that no later exchange can mend (a command the game cannot take)
// ends it with status 1.
int inject_watch(route::Route& route, const Options& options, const std::string& text,
                 std::atomic<bool>& cancel);

}  // namespace quorlin::cli
