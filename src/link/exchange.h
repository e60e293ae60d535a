#pragma once

// One command to the game and its reply back, through the game's named
// objects: the steps of exchange() below, each giving back what it took on
// every way out (docs/posix-objects.md, "Being a client", numbers them).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/games.h"
#include "kernel/system.h"
#include "link/cancel_check.h"
#include "link/exchange_error.h"

namespace quorlin::link {

inline constexpr std::uint32_t kBlockSize = 1'048'600;
inline constexpr std::chrono::milliseconds kWaitLimit{5000};

// The names of a game's objects. The engine makes them from the game's
// name: "<game>_mem", "<game>_request", "<game>_result" and "<game>_mutex".
struct GameNames {
  std::string block;
  std::string request;
  std::string result;
  // The lock that every tool of the engine's protocol holds from writing its
  // request to reading its reply; empty for a lock of the block's own.
  std::string mutex;
};

// The objects' name of the game reached unless told another (base/games.h).
inline constexpr std::string_view kDefaultGame = base::kDefaultGame.objects;

GameNames game_names(std::string_view game);

inline const GameNames kGameNames = game_names(kDefaultGame);

// How an exchange ended, whatever the way to the game. A game error is an
// answer too: the game ran the command and reported that it failed.
enum class Outcome { kAnswered, kNoAnswer, kInterrupted, kGameError };

struct ExchangeResult {
  std::string reply;
  Outcome outcome = Outcome::kNoAnswer;
  // What became of an earlier command's late answer, if one was due, and
  // anything else a person should know of how the exchange went (that the
  // owner of a port given could not be told).
  std::string late_notice;
  // With kNoAnswer, what to tell a person when more is known than that the
  // wait ran out (no engine on a port, say), with what to do; else empty.
  std::string no_answer_reason;
  // When the game's header says that its answer was binary, longer than the
  // text up to its first 0 byte: all of its bytes; otherwise empty.
  std::string binary_reply;
  // The result code in the game's header when it is neither 0 (success)
  // nor 1 (failure): the outcome is then kGameError, as nothing says the
  // command succeeded. 0 otherwise.
  std::uint32_t unknown_result_code = 0;

  bool answered() const { return outcome == Outcome::kAnswered || outcome == Outcome::kGameError; }
  bool interrupted() const { return outcome == Outcome::kInterrupted; }
};

// An exchange given up before its answer.
ExchangeResult interrupted_result();
// No answer, for `reason` (what was found, and what to do): "no answer from
// the game: " and the reason.
ExchangeResult no_answer_result(const std::string& reason);

// What to tell a person of an answer whose result code is unknown, or
// nothing.
std::string unknown_result_text(const ExchangeResult& result);

// What to tell a person when the game did not answer within `limit`.
std::string no_answer_text(const ExchangeResult& result, std::chrono::milliseconds limit);

// How long an exchange waits for its turn: longer than another one can
// hold it (its wait for a late answer, then its own wait).
std::chrono::milliseconds turn_limit(std::chrono::milliseconds limit);

// Sends `text` and waits up to `limit` for the reply. Every tool of the
// game takes turns by the game's mutex, held from before the request is
// written until the reply is read or given up. When an exchange with a
// running game gives up without its answer, that answer may still come:
// the next exchange, within as long again, first waits for it and
// discards it, and only then sends its own command.
//
// Throws kernel::KernelError when the block or either event cannot be
// opened (with the system's reason), CommandTooLong when the text does not
// fit, CommandHasZeroByte when it holds a 0 byte, and TurnTaken when
// another program kept the turn too long; nothing is written or signalled
// then. Setting `cancel` ends the wait within kCancelCheck, as interrupted.
ExchangeResult exchange(kernel::System system, const GameNames& names, std::string_view text,
                        std::chrono::milliseconds limit = kWaitLimit,
                        const std::atomic<bool>* cancel = nullptr);

// The names of the turn's lock and of the note of a late answer, for a game.
std::string turn_name(const GameNames& names);
std::string late_answer_note(const GameNames& names);

// The time in a late answer's note (milliseconds since 1970, in decimal,
// maybe ended by a line feed or CR LF) until which the answer is still
// worth waiting for: nothing when it is not a number
// or has passed `now`, and never more than `limit` from `now`, since no
// answer is waited for longer than that, whatever a note says.
std::optional<std::int64_t> note_time(std::string_view note, std::int64_t now,
                                      std::chrono::milliseconds limit);

// The system clock's time in milliseconds since 1970, as notes keep it.
std::int64_t now_ms();

}  // namespace quorlin::link
