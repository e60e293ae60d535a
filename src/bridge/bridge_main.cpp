// quorlin-bridge: carries exchanges from a program outside this system (a
// Linux program, into a Wine prefix) to the game's objects here. Requests
// come as messages on standard input, answers go as messages to standard output; each
// request is one exchange under the rules of every program of ours.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/exit_status.h"
#include "bridge/messages.h"
#include "bridge/stdio.h"
#include "kernel/system.h"
#include "link/codec.h"
#include "link/exchange.h"

namespace {

using namespace quorlin;
using bridge::Failure;

// What the reader hands the exchanging thread, in the order it came.
class Inbox {
 public:
  void push(bridge::Request request) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    ready_.notify_one();
  }

  // A cancel is for the exchange under way: the next request is taken only
  // after the answer that the cancel came before.
  void cancel() { cancel_.store(true); }

  void close(std::string broken = {}) {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    broken_ = std::move(broken);
    cancel_.store(true);
    ready_.notify_one();
  }

  // The next request, or nothing once the input has ended and all is done.
  std::optional<bridge::Request> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !requests_.empty() || closed_; });
    if (requests_.empty()) {
      return std::nullopt;
    }
    bridge::Request request = std::move(requests_.front());
    requests_.pop_front();
    cancel_.store(false);
    return request;
  }

  const std::atomic<bool>& cancelled() const { return cancel_; }

  std::string broken() {
    const std::lock_guard lock(mutex_);
    return broken_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<bridge::Request> requests_;
  std::atomic<bool> cancel_{false};
  bool closed_ = false;
  std::string broken_;
};

void read_input(Inbox& inbox) {
  bridge::MessageParser parser;
  char buffer[65536];
  try {
    for (;;) {
      const std::size_t got = bridge::read_some(buffer, sizeof buffer);
      if (got == 0) {
        inbox.close(parser.holds_bytes() ? "the input ended inside a message" : "");
        return;
      }
      parser.feed(std::string_view(buffer, got));
      while (std::optional<bridge::Message> message = parser.next()) {
        if (bridge::is_cancel(*message)) {
          inbox.cancel();
        } else {
          inbox.push(bridge::read_request(*message));
        }
      }
    }
  } catch (const std::exception& error) {
    inbox.close(error.what());
  }
}

void send(const std::string& message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
}

std::string answer(const link::GameNames& names, const bridge::Request& request,
                   const std::atomic<bool>& cancel) {
  try {
    // The exchange before this one was cut off on the caller's side, and
    // its answer may still come: it must not be taken for this one's.
    // Whatever the caller says, an answer is not awaited for longer than
    // one limit.
    if (const auto until =
            link::note_time(std::to_string(request.late_until), link::now_ms(), request.limit)) {
      kernel::system_notes().keep_note(link::late_answer_note(names), std::to_string(*until));
    }
    return bridge::result_message(
        link::exchange(kernel::system(), names, request.text, request.limit, &cancel));
  } catch (const kernel::KernelError& error) {
    return bridge::failure_message(Failure::kKernel, error.what());
  } catch (const link::CommandTooLong& error) {
    return bridge::failure_message(Failure::kCommandTooLong, error.what());
  } catch (const link::CommandHasZeroByte& error) {
    return bridge::failure_message(Failure::kZeroByte, error.what());
  } catch (const link::TurnTaken& error) {
    return bridge::failure_message(Failure::kTurnTaken, error.what());
  } catch (const std::exception& error) {
    return bridge::failure_message(Failure::kOther, error.what());
  }
}

}  // namespace

// Started as "quorlin-bridge [--game NAME]"; nothing else is taken.
int main(int argc, char** argv) {
  bridge::use_binary_stdio();
  const bool game_given = argc == 3 && std::string(argv[1]) == "--game";
  if (argc != 1 && !game_given) {
    std::fputs(
        "quorlin-bridge: usage: quorlin-bridge [--game NAME]; it is started by quorlin "
        "and quorlin-inject with --wine, not by hand\n",
        stderr);
    return base::kExitUsage;
  }
  const link::GameNames names = link::game_names(game_given ? argv[2] : link::kDefaultGame);
  send(bridge::hello_message());
  Inbox inbox;
  std::thread reader(read_input, std::ref(inbox));
  while (const std::optional<bridge::Request> request = inbox.take()) {
    send(answer(names, *request, inbox.cancelled()));
  }
  reader.join();
  const std::string broken = inbox.broken();
  if (!broken.empty()) {
    send(bridge::failure_message(Failure::kRequest, broken));
    return base::kExitError;
  }
  return base::kExitAnswered;
}
