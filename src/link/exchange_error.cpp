/*
 * Turns an error kind held as a value into the matching exception class; kinds without a class of
 * their own are thrown as plain ExchangeError.
 */
#include "link/exchange_error.h"

namespace quorlin::link {

void throw_exchange_error(ErrorKind kind, const std::string& message) {
  switch (kind) {
    case ErrorKind::kCommandTooLong:
      throw CommandTooLong(message);
    case ErrorKind::kZeroByte:
      throw CommandHasZeroByte(message);
    case ErrorKind::kTurnTaken:
      throw TurnTaken(message);
    case ErrorKind::kConnection:
    case ErrorKind::kOther:
      break;
  }
  throw ExchangeError(kind, message);
}

}  // namespace quorlin::link
