#include "kernel/posix_folder.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "base/system_reason.h"
#include "kernel/kernel.h"

namespace quorlin::kernel {

using base::system_reason;
namespace {

bool private_folder_of_ours(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string mode_of(const struct stat& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return mode;
}

std::string find_object_directory();

// Found once per process, since every object's path asks for it; a forked
// child looks again, as it may stand in a mount namespace of its own. The
// lock is held across a fork, so that the child never inherits it taken.
std::mutex found_guard;
std::string found;
uid_t found_for = 0;

void before_fork() { found_guard.lock(); }
void after_fork_in_parent() { found_guard.unlock(); }
void after_fork_in_child() {
  found.clear();
  found_guard.unlock();
}

}  // namespace

std::string object_directory() {
  static const bool watched =
      pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
  (void)watched;
  const std::lock_guard<std::mutex> lock(found_guard);
  if (found.empty()) {
    found_for = geteuid();
    found = find_object_directory();
  }
  return found;
}

unsigned object_owner() {
  object_directory();
  const std::lock_guard<std::mutex> lock(found_guard);
  return found_for;
}

namespace {

// Why `folder`, as lstat found it, is not the user's own private folder;
// empty when it is.
std::string why_not_ours(const std::string& folder, const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) {
    return folder +
           ", where Quorlin keeps its objects, is not a folder, so it is not used; "
           "remove it";
  }
  if (info.st_uid != geteuid()) {
    return "the folder " + folder +
           ", where Quorlin keeps your objects, belongs to another user (uid " +
           std::to_string(info.st_uid) +
           "), so it is not used; ask that user or the system's administrator to remove it";
  }
  if ((info.st_mode & 07777) != 0700) {
    return "the folder " + folder + ", where Quorlin keeps your objects, has the access rights " +
           mode_of(info) + " instead of 0700, so it is not used; make it private (chmod 700 " +
           folder + ") or remove it";
  }
  return {};
}

std::string find_object_directory() {
  const std::string uid = std::to_string(geteuid());
  struct stat info = {};
  const std::string folder = std::string(kSharedMemory) + "/quorlin-" + uid;
  const std::string runtime = "/run/user/" + uid;
  const bool runtime_usable = lstat(runtime.c_str(), &info) == 0 && private_folder_of_ours(info);
  // A folder of ours made here before /run/user/<uid> appeared (a stand-in
  // started at boot, say) holds every later program to it. Anything else
  // there is never used, so that nobody can take the name first and lock
  // the user out: the user's programs meet in /run/user/<uid> instead.
  std::string refused;
  if (lstat(folder.c_str(), &info) == 0) {
    refused = why_not_ours(folder, info);
    if (refused.empty()) {
      return folder;
    }
  }
  if (runtime_usable) {
    return runtime;
  }
  if (!refused.empty()) {
    throw KernelError(refused);
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw KernelError("could not make the folder " + folder +
                      " for Quorlin's objects: " + system_reason(errno));
  }
  if (lstat(folder.c_str(), &info) != 0) {
    throw KernelError("could not inspect the folder " + folder +
                      " for Quorlin's objects: " + system_reason(errno));
  }
  // Made by someone else between the look and the mkdir, or stripped by the
  // umask: the same rule holds.
  if (refused = why_not_ours(folder, info); !refused.empty()) {
    throw KernelError(refused);
  }
  return folder;
}

}  // namespace

}  // namespace quorlin::kernel
