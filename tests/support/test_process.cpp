/*
 * Forks children that run a function of the test, watches through /proc whether their threads are
 * asleep, and makes and looks up names for the objects that tests create. A `Child` is reaped
 * once, by `join`, which keeps the status so that later calls give the same code; `kill_now` and
 * the destructor end in `join` too, so no zombie is left. The looks into /proc are snapshots: a
 * thread may wake right after one.
 */
#include "support/test_process.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"

namespace quorlin::testing {

Child::Child(const std::function<int()>& body) {
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // Never outlive the test, even when it crashes or is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int code = 99;
    try {
      code = body();
    } catch (...) {
      // An exception must not leave the constructor in the child, or a second copy of the test
      // would go on running. It ends the child with 98 instead.
      code = 98;
    }
    // Skips the exit handlers and buffers copied from the parent. Only the low eight bits reach
    // `join`, so a result of 256 reads as 0.
    _exit(code);
  }
}

Child::~Child() {
  if (!joined_) {
    kill_now();
  }
}

int Child::join() {
  if (!joined_) {
    while (waitpid(pid_, &status_, 0) < 0) {
    }
    joined_ = true;
  }
  if (WIFEXITED(status_)) {
    return WEXITSTATUS(status_);
  }
  return WIFSIGNALED(status_) ? 128 + WTERMSIG(status_) : -1;
}

void Child::kill_now() {
  if (!joined_) {
    // `join` reaps it and stores the status, so a later `join` gives 137 if this signal was what
    // ended it.
    kill(pid_, SIGKILL);
    join();
  }
}

// Every thread of the child must be asleep in a futex: a waiting thread,
// or one joining the waiting threads.
bool Child::wait_until_blocked(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  while (std::chrono::steady_clock::now() < deadline) {
    bool all_blocked = true;
    int threads = 0;
    if (DIR* directory = opendir(tasks.c_str())) {
      while (const dirent* entry = readdir(directory)) {
        // Skips "." and "..", which are no threads.
        if (entry->d_name[0] == '.') {
          continue;
        }
        ++threads;
        // wchan names the kernel function a thread sleeps in. If it can't be read, the line stays
        // empty and the thread counts as awake.
        std::ifstream wchan(tasks + "/" + entry->d_name + "/wchan");
        std::string where;
        std::getline(wchan, where);
        all_blocked = all_blocked && where.find("futex") != std::string::npos;
      }
      closedir(directory);
    }
    // Without the count, a child whose task directory can't be opened would pass as blocked, since
    // no thread spoke against it.
    if (threads > 0 && all_blocked) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// One look without waiting; a thread that has gone gives false.
bool sleeps_in_futex(pid_t pid, pid_t tid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where.find("futex") != std::string::npos;
}

// The pid tells processes running side by side apart, the counter calls within one process, and
// the nanoseconds a later run that gets the same pid.
std::string unique_name(const std::string& purpose) {
  static std::atomic<int> counter{0};
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return "test " + purpose + " " + std::to_string(getpid()) + "." + std::to_string(++counter) +
         "." + std::to_string(now.tv_nsec);
}

std::string encoded(const std::string& name) {
  const std::string file = kernel::object_file_name(kernel::ObjectKind::kEvent, name, 0);
  // Keeps what follows the marker, whose length is the 5. The event kind is asked for just to have
  // a known marker to cut at.
  return file.substr(file.find("-evt-") + 5);
}

std::vector<std::string> objects_left(const std::string& fragment) {
  std::vector<std::string> found;
  DIR* directory = opendir(kernel::object_directory().c_str());
  // A directory that can't be opened gives the same empty list as one with nothing left in it.
  if (directory == nullptr) {
    return found;
  }
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    // The prefix keeps other programs' files out. An empty fragment matches every file that has
    // the prefix.
    if (name.rfind("quorlin-", 0) == 0 && name.find(fragment) != std::string::npos) {
      found.push_back(name);
    }
  }
  closedir(directory);
  return found;
}

}  // namespace quorlin::testing
