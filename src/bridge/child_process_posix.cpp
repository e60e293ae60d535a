#include "bridge/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace quorlin::bridge {
namespace {

constexpr std::size_t kKeptErrors = 4096;
constexpr std::size_t kErrorsAtOnce = 1 << 20;
constexpr std::chrono::milliseconds kEndAfterClose{200};

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

std::vector<std::string> merged_environment(const std::vector<std::string>& added) {
  std::vector<std::string> merged(added);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view ours(*entry);
    const std::string_view name = ours.substr(0, ours.find('=') + 1);
    const bool replaced = std::any_of(added.begin(), added.end(), [name](const std::string& one) {
      return one.compare(0, name.size(), name) == 0;
    });
    if (!replaced) {
      merged.emplace_back(ours);
    }
  }
  return merged;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& one : strings) {
    result.push_back(one.data());
  }
  result.push_back(nullptr);
  return result;
}

// Reads what is there without waiting, up to `most` bytes in all in
// `into`; false at the end of the stream.
bool read_available(int fd, std::string& into, std::size_t most) {
  char buffer[65536];
  while (into.size() < most) {
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, most - into.size()));
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return false;
    } else if (errno != EINTR) {
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }
  return true;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
  int in[2];
  int out[2];
  int err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    fail("pipe");
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    fail("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // In a process group of its own, a Ctrl+C at the terminal reaches only
  // us, and we end the bridge's exchange as the protocol says.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> arguments(argv);
  std::vector<std::string> variables = merged_environment(environment);
  const int spawned = ::posix_spawn(&pid_, arguments.front().c_str(), &actions, &attributes,
                                    pointers(arguments).data(), pointers(variables).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]), ::close(out[1]), ::close(err[1]);
  input_ = in[1];
  output_ = out[0];
  errors_ = err[0];
  if (spawned != 0) {
    pid_ = -1;
    close_fd(input_), close_fd(output_), close_fd(errors_);
    errno = spawned;
    fail(argv.front().c_str());
  }
  ::fcntl(output_, F_SETFL, O_NONBLOCK);
  ::fcntl(errors_, F_SETFL, O_NONBLOCK);
  death_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (death_ < 0) {
    const int error = errno;
    kill();
    errno = error;
    fail("pidfd_open");
  }
}

ChildProcess::~ChildProcess() {
  kill();
  close_fd(input_), close_fd(output_), close_fd(errors_), close_fd(death_);
}

bool ChildProcess::send(std::string_view bytes) {
  if (input_ < 0) {
    return false;
  }
  // A write to a pipe that nobody reads raises SIGPIPE: held back in this
  // thread, and taken if it came, so that the caller only sees EPIPE.
  sigset_t pipe_signal;
  sigset_t before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  bool sent = true;
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(input_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote < 0) {
      sent = false;
      if (errno == EPIPE) {
        const timespec now{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &now);
      }
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return sent;
}

void ChildProcess::close_input() { close_fd(input_); }

ChildProcess::Heard ChildProcess::wait(std::chrono::steady_clock::time_point deadline,
                                       std::string& output, std::size_t most) {
  const std::size_t bound = output.size() + std::max<std::size_t>(most, 1);
  for (;;) {
    drain_errors();
    if (status_ || output_ < 0) {
      const std::size_t had = output.size();
      if (output_ >= 0 && !read_available(output_, output, bound)) {
        close_fd(output_);
      }
      return output.size() > had ? Heard::kOutput : Heard::kEnded;
    }
    pollfd watched[3] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}, {death_, POLLIN, 0}};
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline that has passed still gets one look.
    const auto timeout = std::clamp<long long>(left.count(), 0, 1000);
    if (::poll(watched, 3, static_cast<int>(timeout)) < 0 && errno != EINTR) {
      fail("poll");
    }
    if (output_ >= 0 && (watched[0].revents & (POLLIN | POLLHUP)) != 0) {
      const std::size_t had = output.size();
      if (!read_available(output_, output, bound)) {
        // A bridge that closed its output can say nothing more: it is
        // taken for ended at once, not when its limit runs out.
        close_fd(output_);
        output_closed_ = true;
        // Most often it closed its output by ending: its end, if it comes
        // at once, says more.
        pollfd death = {death_, POLLIN, 0};
        if (::poll(&death, 1, static_cast<int>(kEndAfterClose.count())) > 0) {
          reap();
        }
      }
      if (output.size() > had) {
        return Heard::kOutput;
      }
      if (output_closed_) {
        drain_errors();
        return Heard::kEnded;
      }
    }
    if ((watched[2].revents & POLLIN) != 0) {
      reap();  // what it wrote before it ended is read above, next time round
      continue;
    }
    if (left.count() <= 0) {
      return Heard::kTimedOut;
    }
  }
}

// Keeps the last few KiB, a chunk at a time, and reads no more than a
// bound at each call, so that a flood costs neither memory nor the wait.
void ChildProcess::drain_errors() {
  for (std::size_t read = 0; errors_ >= 0 && read < kErrorsAtOnce;) {
    const std::size_t had = errors_tail_.size();
    if (!read_available(errors_, errors_tail_, had + kKeptErrors)) {
      close_fd(errors_);
    }
    const std::size_t got = errors_tail_.size() - had;
    if (errors_tail_.size() > kKeptErrors) {
      errors_tail_.erase(0, errors_tail_.size() - kKeptErrors);
    }
    if (got < kKeptErrors) {
      return;  // all there was
    }
    read += got;
  }
}

std::string ChildProcess::last_words() const {
  std::string words;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // What a program writes may hold escapes for the terminal, or a 0 byte.
  for (const char ch : errors_tail_) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\n') || c == 0x7F) {
      words += "\\x";
      words += kHex[c >> 4];
      words += kHex[c & 0xF];
    } else {
      words += ch;
    }
  }
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) {
    words.pop_back();
  }
  // The last three lines say what went wrong; more is Wine's noise.
  std::size_t at = words.size();
  for (int lines = 0; lines < 3 && at != std::string::npos && at > 0; ++lines) {
    at = words.rfind('\n', at - 1);
  }
  return at == std::string::npos || at == 0 ? words : words.substr(at + 1);
}

std::string ChildProcess::how_it_ended() const {
  if (!status_) {
    return output_closed_ ? "it closed its output" : std::string();
  }
  if (WIFSIGNALED(*status_)) {
    return "it was killed by signal " + std::to_string(WTERMSIG(*status_)) + " (" +
           strsignal(WTERMSIG(*status_)) + ")";
  }
  return "it exited with code " + std::to_string(WEXITSTATUS(*status_));
}

void ChildProcess::kill() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    reap();
  }
}

void ChildProcess::reap() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      status = 0;
      break;
    }
  }
  status_ = status;
}

}  // namespace quorlin::bridge
