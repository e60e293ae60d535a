#include "kernel/posix_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kernel/kernel.h"
#include "kernel/system_error.h"

namespace quorlin::kernel {
namespace {

bool private_folder_of_ours(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string mode_of(const struct stat& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return mode;
}

}  // namespace

std::string object_directory() {
  const std::string uid = std::to_string(geteuid());
  struct stat info = {};
  const std::string runtime = "/run/user/" + uid;
  if (lstat(runtime.c_str(), &info) == 0 && private_folder_of_ours(info)) {
    return runtime;
  }
  const std::string folder = std::string(kSharedMemory) + "/quorlin-" + uid;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw KernelError("could not make the folder " + folder +
                      " for Quorlin's objects: " + system_reason(errno));
  }
  if (lstat(folder.c_str(), &info) != 0) {
    throw KernelError("could not inspect the folder " + folder +
                      " for Quorlin's objects: " + system_reason(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw KernelError(folder +
                      ", where Quorlin keeps its objects, is not a folder, so it is not "
                      "used; remove it");
  }
  if (info.st_uid != geteuid()) {
    throw KernelError("the folder " + folder +
                      ", where Quorlin keeps your objects, belongs to "
                      "another user (uid " +
                      std::to_string(info.st_uid) +
                      "), so it is not used; ask that user or the system's administrator to "
                      "remove it");
  }
  // The umask may have taken bits away from a folder just made, never added.
  if ((info.st_mode & 077) != 0) {
    throw KernelError("the folder " + folder +
                      ", where Quorlin keeps your objects, has the access "
                      "rights " +
                      mode_of(info) +
                      ", which let other users in, so it is not "
                      "used; make it private (chmod 700 " +
                      folder + ") or remove it");
  }
  return folder;
}

}  // namespace quorlin::kernel
