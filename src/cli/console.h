#pragma once

// The terminal side of quorlin-inject, per platform.

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/text.h"

namespace quorlin::cli {

// Standard input and output carry bytes unchanged (no newline translation).
void use_binary_streams();

// The command line's words after the program's name, as UTF-8: on Windows
// from the UTF-16 command line; on Linux as given, which is UTF-8 in a
// UTF-8 or plain ASCII locale, and otherwise turned into UTF-8 from the
// locale's encoding.
std::vector<std::string> command_line_words(int argc, char** argv);

// Whether the system hands the words over as bytes (Linux), so that
// --bytes may take them as they are; on Windows they are characters.
extern const bool kWordsAreBytes;

// Whether /? asks for the help, as on Windows.
extern const bool kSlashQuestionIsHelp;

// How the help's examples are quoted for this system's shell.
extern const char* const kExamples;
// The help's lines for the exit status of an interrupted run.
extern const char* const kInterruptedExits;

// Opens a file named in UTF-8 for reading; null with errno set on failure.
std::FILE* open_for_reading(const std::string& name);

// Writes the reply and its end (text.h): as the game's bytes with
// `as_bytes`, else as characters (UTF-8, or through WriteConsoleW to a
// Windows console). False, with errno set, on failure.
bool write_reply(std::string_view game_text, bool as_bytes,
                 ReplyEnd end = ReplyEnd::kLineIfMissing);

bool stdout_is_terminal();

// Shows `utf8_text` on the terminal in place of what it showed before:
// the screen is cleared first.
void show_in_place(std::string_view utf8_text);

bool stdin_is_terminal();
bool stderr_is_terminal();

// From now on an interrupt (Ctrl+C; on Linux also SIGTERM and SIGHUP) sets
// `cancel` instead of ending the process at once.
void cancel_on_interrupt(std::atomic<bool>& cancel);

// The exit status for the interrupt that came: 128 + the signal's number,
// or 130 for Ctrl+C and Ctrl+Break on Windows.
int interrupted_exit_code();

}  // namespace quorlin::cli
