#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_process.h"

namespace quorlin::testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A signal's number is added to 128, as shells do: SIGKILL, 9, gives 137 and SIGTERM, 15, gives
// 143.
int exit_code_of(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Standard streams are files, so nothing can block on a full pipe.
pid_t spawn(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
            const std::string& err) {
  // Built before the fork: in the child of a process with threads, allocating memory could hang on
  // a lock that another thread held. The pointers lead into `argv`, which outlives the call.
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // Never outlive the test, even when it crashes or is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0) {
      // 126 means the streams could not be set up, and 127 below that the program could not be
      // started. `_exit` keeps the child from running the test's own exit handlers.
      _exit(126);
    }
    // No search through PATH: the first argument has to be a path. The call returns only when it
    // fails.
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

// Only makes up a name and creates nothing. Spaces become dashes, so "test in 4242.1.77" turns
// into "/tmp/quorlin-test-in-4242.1.77" when TMPDIR is not set.
std::string temporary_path(const std::string& purpose) {
  std::string name = unique_name(purpose);
  for (char& c : name) {
    c = c == ' ' ? '-' : c;
  }
  const char* directory = std::getenv("TMPDIR");
  return std::string(directory != nullptr ? directory : "/tmp") + "/quorlin-" + name;
}

Ran run_program(const std::vector<std::string>& argv, const std::string& input) {
  const std::string in = temporary_path("in");
  const std::string out = temporary_path("out");
  const std::string err = temporary_path("err");
  // The unnamed stream is closed at the end of this statement, so the input is on disk before the
  // program opens it.
  std::ofstream(in, std::ios::binary) << input;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn(argv, in, out, err);
  int status = 0;
  // A wait broken off by a signal is taken up again.
  while (waitpid(pid, &status, 0) < 0) {
  }
  Ran ran;
  ran.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  ran.exit_code = exit_code_of(status);
  ran.out = slurp(out);
  ran.err = slurp(err);
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return ran;
}

Background::Background(const std::vector<std::string>& argv, const std::string& input)
    : err_file_(temporary_path("background-err")) {
  pid_ = spawn(argv, input, "/dev/null", err_file_);
}

Background::~Background() {
  if (!done_) {
    stop(SIGKILL);
  }
  unlink(err_file_.c_str());
}

int Background::stop(int signal) {
  // After the reaping, the pid may belong to another process, so no signal goes out. A program
  // that ended by itself but wasn't waited for still holds its pid, and its own exit code is
  // returned.
  if (!done_) {
    kill(pid_, signal);
  }
  return wait();
}

int Background::wait() {
  if (!done_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
    }
    code_ = exit_code_of(status);
    done_ = true;
  }
  return code_;
}

std::string Background::err() const { return slurp(err_file_); }

bool wait_for_file(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  struct stat info = {};
  // Looks before checking the time, so even a limit of zero gets one look. It waits for the file
  // to exist, not for its contents.
  while (stat(path.c_str(), &info) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quorlin::testing
