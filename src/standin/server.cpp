#include "standin/server.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "base/process_id.h"
#include "base/usage_error.h"
#include "caos/request_line.h"
#include "link/codec.h"
#include "link/exchange.h"
#include "standin/process.h"

namespace quorlin::standin {
namespace {

using kernel::EventMode;
using kernel::WaitOutcome;

// Only stand-ins open this; its first word holds the running one's id.
constexpr const char* kInstanceName = "Quorlin stand-in";
constexpr const char* kArmedName = "Quorlin stand-in armed";
constexpr std::uint32_t kInstanceSize = 4096;

// One stand-in runs for each game; the default game's names are as ever.
std::string for_game(const char* name, const std::string& game) {
  return game == link::kDefaultGame ? std::string(name) : std::string(name) + " for " + game;
}
constexpr std::chrono::milliseconds kStopCheck{50};
constexpr std::chrono::milliseconds kArmLimit{10'000};

kernel::Handle open_event(kernel::Kernel& kernel, std::string_view name, EventMode mode) {
  return kernel.create_event(std::string(name), mode);
}

std::atomic_ref<std::uint32_t> instance_word(kernel::View view) {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(view.address));
}

bool claim(kernel::View view) {
  std::uint32_t expected = 0;
  if (!instance_word(view).compare_exchange_strong(expected, base::current_process_id())) {
    throw AlreadyRunning("another quorlin-standin is already running (process " +
                         std::to_string(expected) + "); stop it first, or use that one");
  }
  return true;
}

EventMode event_mode(const Options& options) {
  return options.manual_reset ? EventMode::kManualReset : EventMode::kAutoReset;
}

char pattern_at(std::size_t k) { return static_cast<char>('A' + k % 26); }

// "F G S E" as the machine keys scripts: each number without leading zeros.
std::string classifier_of(std::string_view numbers) {
  std::string result;
  std::size_t at = 0;
  while (at < numbers.size()) {
    const std::size_t end = std::min(numbers.find(' ', at), numbers.size());
    std::string_view word = numbers.substr(at, end - at);
    while (word.size() > 1 && word.front() == '0') {
      word.remove_prefix(1);
    }
    result += (result.empty() ? "" : " ") + std::string(word);
    at = end + 1;
  }
  return result;
}

}  // namespace

RequestForm request_form(std::string_view request) {
  caos::RequestLine first = caos::request_line(request);
  if (!first.ended) {
    first = {};  // as the engine: the form needs its line feed
  }
  const std::string_view rest = request.substr(first.body);
  switch (first.kind) {
    case caos::RequestLine::kExecute:
      return RequestForm{RequestForm::kExecute, rest, {}};
    case caos::RequestLine::kScript:
      return RequestForm{RequestForm::kScript, rest, classifier_of(first.line.substr(5))};
    case caos::RequestLine::kNone:
      break;
  }
  return RequestForm{RequestForm::kPlain, request, {}};
}

Server::Server(kernel::Kernel& kernel, kernel::Notes& notes, const Options& options)
    : kernel_(kernel),
      notes_(notes),
      options_(options),
      names_(link::game_names(options.game)),
      instance_(kernel,
                kernel.create_mapping(for_game(kInstanceName, options.game), kInstanceSize)),
      instance_view_(kernel, kernel.map_view(instance_.get())),
      claimed_(claim(instance_view_.get())),
      mapping_(kernel,
               kernel.create_mapping(names_.block, static_cast<std::uint32_t>(options.block_size))),
      view_(kernel, kernel.map_view(mapping_.get())),
      request_(kernel, open_event(kernel, names_.request, event_mode(options))),
      result_(kernel, open_event(kernel, names_.result, event_mode(options))),
      armed_(kernel,
             open_event(kernel, for_game(kArmedName, options.game), EventMode::kAutoReset)) {
  if (options_.reply_size && *options_.reply_size > link::max_command_length(block_size())) {
    throw base::UsageError("--reply-size " + std::to_string(*options_.reply_size) +
                           " does not fit the block, which takes at most " +
                           std::to_string(link::max_command_length(block_size())) + " bytes");
  }
  header_.process_id = base::current_process_id();
  header_.data_size =
      static_cast<std::uint32_t>(block_size() - std::min(block_size(), link::kHeaderSize));
  link::write_engine_header(view_.get(), header_);
  forget_late_answer();
}

// A game that starts or ends owes no answer: the tools need not wait for one.
void Server::forget_late_answer() noexcept {
  try {
    notes_.take_note(link::late_answer_note(names_));
  } catch (const kernel::KernelError&) {
    // A note we cannot reach only makes a tool wait once for nothing.
  }
}

Server::~Server() {
  forget_late_answer();
  if (claimed_) {
    instance_word(instance_view_.get()).store(0);
  }
}

void Server::fail(std::exception_ptr failure) {
  const std::lock_guard<std::mutex> lock(failing_);
  failure_ = failure_ ? failure_ : failure;
  done_.store(true);
}

// Each thread begins with a wait that sets `armed` once it has begun, and
// the next thread starts only then: when this returns, all of them wait.
void Server::start_serving(std::vector<std::thread>& servers, const std::atomic<bool>& stop,
                           std::atomic<int>& ended) {
  // A manual-reset pulse would release both threads for one request.
  const int threads = options_.manual_reset ? 1 : 2;
  for (int i = 0; i < threads; ++i) {
    servers.emplace_back([this, &stop, &ended, handle = armed_.get()] {
      try {
        serve(stop, handle);
      } catch (...) {
        fail(std::current_exception());
      }
      ended.fetch_add(1);
    });
    if (kernel_.wait(armed_.get(), kArmLimit) != WaitOutcome::kSignalled) {
      throw kernel::KernelError("a serving thread could not begin to wait for requests");
    }
  }
}

void Server::run(const std::atomic<bool>& stop, const std::function<void()>& on_ready) {
  std::atomic<int> ended{0};
  std::vector<std::thread> servers;
  try {
    start_serving(servers, stop, ended);
    on_ready();
  } catch (...) {
    fail(std::current_exception());
  }
  while (!stop.load() && !done_.load()) {
    std::this_thread::sleep_for(kStopCheck);
  }
  // Wakes the waiting threads, which see the flag and end. A set releases
  // one waiter, so it is set again until all have ended; a signal left
  // over is cleared.
  done_.store(true);
  while (ended.load() < static_cast<int>(servers.size())) {
    kernel_.set_event(request_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto& server : servers) {
    server.join();
  }
  kernel_.reset_event(request_.get());
  if (failure_) {
    std::rethrow_exception(failure_);
  }
}

// The thread that answers sets the result event only once its next wait
// has begun, so that the command the answer makes possible finds it there.
void Server::serve(const std::atomic<bool>& stop, kernel::Handle armed) {
  kernel::Handle to_set = armed;
  for (;;) {
    const WaitOutcome outcome =
        to_set ? kernel_.signal_and_wait(to_set, request_.get(), kernel::kForever)
               : kernel_.wait(request_.get(), kernel::kForever);
    if (stop.load() || done_.load()) {
      return;
    }
    if (outcome == WaitOutcome::kFailed) {
      kernel_.check_intact(request_.get(), kernel::View{});
      kernel_.check_intact(result_.get(), kernel::View{});
      throw kernel::KernelError(
          "could not wait on the request event \"" + names_.request +
          "\": another program changed its state, or holds every place to wait in it; end the "
          "other programs that use it");
    }
    to_set = outcome == WaitOutcome::kSignalled && answer() ? result_.get() : kernel::Handle{};
  }
}

// Returns whether a reply was written, for the caller to signal.
bool Server::answer() {
  std::string request;
  {
    // Read at once: a later request, or another thread's reply, may soon
    // stand in its place.
    const std::lock_guard<std::mutex> lock(serving_);
    request = link::read_reply(view_.get());
  }
  if (options_.delay.count() > 0) {
    std::this_thread::sleep_for(options_.delay);
  }
  if (options_.once) {
    done_.store(true);
  }
  if (options_.silent) {
    return false;
  }
  const std::lock_guard<std::mutex> lock(serving_);
  const kernel::View view = view_.get();
  if (options_.no_terminator) {
    for (std::size_t k = link::kHeaderSize; k < view.size; ++k) {
      view.address[k] = static_cast<unsigned char>(pattern_at(k - link::kHeaderSize));
    }
    // The reply is the whole data area, and the header says so.
    header_.result_code = 0;
    header_.reply_size = header_.data_size;
    link::write_engine_header(view, header_);
  } else {
    standin::CaosReply reply = reply_to(request);
    reply.text.resize(std::min(reply.text.size(), link::max_command_length(view.size)));
    link::write_request(view, reply.text);
    header_.result_code = reply.failed ? link::kResultFailed : 0;
    header_.reply_size = static_cast<std::uint32_t>(reply.text.size());
    link::write_engine_header(view, header_);
  }
  return true;
}

CaosReply Server::reply_to(const std::string& request) {
  if (options_.echo) {
    return CaosReply{request, false};
  }
  if (options_.reply_size) {
    std::string reply(*options_.reply_size, ' ');
    for (std::size_t k = 0; k < reply.size(); ++k) {
      reply[k] = pattern_at(k);
    }
    return CaosReply{reply, false};
  }
  const RequestForm form = request_form(request);
  switch (form.kind) {
    case RequestForm::kScript:
      return machine_.install(form.script, form.body);
    case RequestForm::kExecute:
    case RequestForm::kPlain:
      break;
  }
  return machine_.run(form.body);
}

}  // namespace quorlin::standin
