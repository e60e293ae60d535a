#include "standin/server.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "link/codec.h"
#include "link/exchange.h"
#include "standin/process.h"

namespace quorlin::standin {
namespace {

using kernel::EventMode;
using kernel::WaitOutcome;

// Only stand-ins open this; its first word holds the running one's id.
constexpr const char* kInstanceName = "Quorlin stand-in";
constexpr std::uint32_t kInstanceSize = 4096;
constexpr char kHeader[link::kHeaderSize] = "Quorlin stand-in 1.1";
// Waiting threads come back now and then even without a request; staggered,
// so that they are never both between two waits when a pulse comes.
constexpr std::chrono::milliseconds kWaitSlice{5000};
constexpr std::chrono::milliseconds kStopCheck{50};

kernel::Handle open_event(kernel::Kernel& kernel, std::string_view name, EventMode mode) {
  kernel::EventOpening opening = kernel.create_event(std::string(name), mode);
  if (!opening.handle) {
    throw kernel::KernelError(opening.error);
  }
  return opening.handle;
}

std::atomic_ref<std::uint32_t> instance_word(kernel::View view) {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(view.address));
}

bool claim(kernel::View view) {
  std::uint32_t expected = 0;
  if (!instance_word(view).compare_exchange_strong(expected, current_process_id())) {
    throw AlreadyRunning("another quorlin-standin is already running (process " +
                         std::to_string(expected) + "); stop it first, or use that one");
  }
  return true;
}

EventMode event_mode(const Options& options) {
  return options.manual_reset ? EventMode::kManualReset : EventMode::kAutoReset;
}

char pattern_at(std::size_t k) { return static_cast<char>('A' + k % 26); }

}  // namespace

Server::Server(kernel::Kernel& kernel, const Options& options)
    : kernel_(kernel),
      options_(options),
      instance_(kernel, kernel.create_mapping(kInstanceName, kInstanceSize)),
      instance_view_(kernel, kernel.map_view(instance_.get())),
      claimed_(claim(instance_view_.get())),
      mapping_(kernel, kernel.create_mapping(std::string(link::kGameNames.block),
                                             static_cast<std::uint32_t>(options.block_size))),
      view_(kernel, kernel.map_view(mapping_.get())),
      request_(kernel, open_event(kernel, link::kGameNames.request, event_mode(options))),
      result_(kernel, open_event(kernel, link::kGameNames.result, event_mode(options))) {
  if (options_.reply_size && *options_.reply_size > link::max_command_length(block_size())) {
    throw UsageError("--reply-size " + std::to_string(*options_.reply_size) +
                     " does not fit the block, which takes at most " +
                     std::to_string(link::max_command_length(block_size())) + " bytes");
  }
  std::memcpy(view_.get().address, kHeader, std::min(sizeof kHeader, block_size()));
}

Server::~Server() {
  if (claimed_) {
    instance_word(instance_view_.get()).store(0);
  }
}

void Server::run(const std::atomic<bool>& stop) {
  // A pulse that comes while nobody waits is lost, so a second thread waits
  // while the first answers. A manual-reset pulse would release both for
  // one request, so then one thread serves.
  const int threads = options_.manual_reset ? 1 : 2;
  std::mutex failing;
  std::exception_ptr failure;
  std::atomic<int> ended{0};
  std::vector<std::thread> servers;
  for (int i = 0; i < threads; ++i) {
    servers.emplace_back([&, i] {
      try {
        serve(stop, kWaitSlice * (i + 1) / threads);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failing);
        failure = failure ? failure : std::current_exception();
        done_.store(true);
      }
      ended.fetch_add(1);
    });
  }
  while (!stop.load() && !done_.load()) {
    std::this_thread::sleep_for(kStopCheck);
  }
  // Wakes the waiting threads, which see the flags and end. A set event
  // releases one waiter and a second set before it is taken adds nothing,
  // so it is set again until all have ended; a signal left over is cleared.
  done_.store(true);
  while (ended.load() < threads) {
    kernel_.set_event(request_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto& server : servers) {
    server.join();
  }
  kernel_.reset_event(request_.get());
  if (failure) {
    std::rethrow_exception(failure);
  }
}

void Server::serve(const std::atomic<bool>& stop, std::chrono::milliseconds first_slice) {
  std::chrono::milliseconds slice = first_slice;
  for (;;) {
    const WaitOutcome outcome = kernel_.wait(request_.get(), slice);
    slice = kWaitSlice;
    if (stop.load() || done_.load()) {
      return;
    }
    if (outcome == WaitOutcome::kFailed) {
      throw kernel::KernelError("could not wait on the request event");
    }
    if (outcome == WaitOutcome::kSignalled) {
      answer();
    }
  }
}

void Server::answer() {
  const std::lock_guard<std::mutex> lock(serving_);
  const std::string request = link::read_reply(view_.get());
  if (options_.delay.count() > 0) {
    std::this_thread::sleep_for(options_.delay);
  }
  if (options_.silent) {
    return;
  }
  const kernel::View view = view_.get();
  if (options_.no_terminator) {
    for (std::size_t k = link::kHeaderSize; k < view.size; ++k) {
      view.address[k] = static_cast<unsigned char>(pattern_at(k - link::kHeaderSize));
    }
  } else {
    std::string reply = reply_to(request);
    reply.resize(std::min(reply.size(), link::max_command_length(view.size)));
    link::write_request(view, reply);
  }
  kernel_.set_event(result_.get());
  if (options_.once) {
    done_.store(true);
  }
}

std::string Server::reply_to(const std::string& request) {
  if (options_.echo) {
    return request;
  }
  if (options_.reply_size) {
    std::string reply(*options_.reply_size, ' ');
    for (std::size_t k = 0; k < reply.size(); ++k) {
      reply[k] = pattern_at(k);
    }
    return reply;
  }
  return machine_.evaluate(request);
}

}  // namespace quorlin::standin
