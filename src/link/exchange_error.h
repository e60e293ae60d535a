#pragma once

// One error type for an exchange that could not be made, whatever the way
// to the game: its kind tells the caller (and the bridge, which carries it
// across) what went wrong; its message tells the user, with what to do.

#include <stdexcept>
#include <string>

namespace quorlin::link {

enum class ErrorKind {
  kCommandTooLong,  // the command does not fit the game's block
  kZeroByte,        // the command holds a 0 byte
  kTurnTaken,       // another program of ours kept its turn too long
  kConnection,      // the way to the game broke during the exchange
  kOther,
};

class ExchangeError : public std::runtime_error {
 public:
  ExchangeError(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// The kinds that callers catch by name.
class CommandTooLong : public ExchangeError {
 public:
  explicit CommandTooLong(const std::string& message)
      : ExchangeError(ErrorKind::kCommandTooLong, message) {}
};

class CommandHasZeroByte : public ExchangeError {
 public:
  explicit CommandHasZeroByte(const std::string& message)
      : ExchangeError(ErrorKind::kZeroByte, message) {}
};

class TurnTaken : public ExchangeError {
 public:
  explicit TurnTaken(const std::string& message) : ExchangeError(ErrorKind::kTurnTaken, message) {}
};

// Throws the error of `kind` as its own type.
[[noreturn]] void throw_exchange_error(ErrorKind kind, const std::string& message);

}  // namespace quorlin::link
