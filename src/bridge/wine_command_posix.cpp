#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bridge/wine_command.h"

namespace quorlin::bridge {
namespace {

namespace fs = std::filesystem;

bool is_program(const fs::path& path) {
  // stat follows links, so a link to a program counts; folders may have the execute bit too, hence
  // the test for a regular file.
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// `wine` from Debian's wine package, else wine64 alone, where Debian's
// wine64 package puts it.
fs::path find_wine() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // The name is the outer loop, so a wine in the last folder is preferred to a wine64 in the
  // first.
  for (const char* name : {"wine", "wine64"}) {
    std::size_t at = 0;
    while (at <= folders.size()) {
      // For "/a:/b" the ends are 2 and 5; then `at` becomes 6, past the size, which stops the
      // loop.
      const std::size_t end = std::min(folders.find(':', at), folders.size());
      const fs::path candidate = fs::path(folders.substr(at, end - at)) / name;
      // An empty entry, which shells read as the current folder, is skipped.
      if (end > at && is_program(candidate)) {
        return candidate;
      }
      at = end + 1;
    }
  }
  if (is_program("/usr/lib/wine/wine64")) {
    return "/usr/lib/wine/wine64";
  }
  throw BridgeError(
      BridgeTrouble::kNoWine,
      "Wine is not installed (no wine or wine64 on the PATH), so no game under Wine can be "
      "reached; install it (sudo apt install wine), or leave out --wine");
}

// "~" and "~/..." are the home, "~pat/..." pat's, in any spelling of the
// option: a shell leaves the tilde of --wine=~/wp and of '~/wp' alone.
fs::path expanded(const std::string& given) {
  if (given.empty() || given[0] != '~') {
    return given;
  }
  // In "~pat/wp" the slash is at 4, so the user is "pat" and "/wp" is kept; in "~" it is taken as
  // 1, the size, and the user is empty.
  const std::size_t slash = std::min(given.find('/'), given.size());
  const std::string user = given.substr(1, slash - 1);
  const char* home = nullptr;
  if (user.empty()) {
    home = std::getenv("HOME");
  } else if (const passwd* entry = ::getpwnam(user.c_str())) {
    home = entry->pw_dir;
  }
  if (home == nullptr || *home == '\0') {
    throw BridgeError(BridgeTrouble::kNoPrefix,
                      "the Wine prefix \"" + given + "\" starts with " + given.substr(0, slash) +
                          ", whose home is not known; give the prefix's full path");
  }
  return fs::path(home + given.substr(slash));
}

fs::path chosen_prefix(const std::string& given) {
  if (!given.empty()) {
    return expanded(given);
  }
  // An empty WINEPREFIX counts as unset. A tilde in it is not expanded, unlike one in the option.
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
    return prefix;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    throw BridgeError(
        BridgeTrouble::kNoPrefix,
        "no Wine prefix was given, and without HOME there is no ~/.wine; give the game's prefix "
        "after --wine");
  }
  return fs::path(home) / ".wine";
}

fs::path checked_prefix(const fs::path& prefix) {
  std::error_code error;
  const fs::path full = fs::absolute(prefix, error).lexically_normal();
  // A file is told apart from a missing path only so that the message fits.
  if (fs::exists(full, error) && !fs::is_directory(full, error)) {
    throw BridgeError(BridgeTrouble::kNotAPrefix,
                      "the Wine prefix \"" + prefix.string() +
                          "\" is a file, not a folder; give the prefix in which the game runs, as "
                          "in --wine ~/.wine");
  }
  if (!fs::is_directory(full, error)) {
    throw BridgeError(BridgeTrouble::kNoPrefix,
                      "the Wine prefix \"" + prefix.string() +
                          "\" does not exist; give the prefix in which the game runs, as in "
                          "--wine ~/.wine");
  }
  // Wine would make any other folder a prefix of its own.
  if (!is_wine_prefix(full.string())) {
    throw BridgeError(
        BridgeTrouble::kNotAPrefix,
        "\"" + prefix.string() +
            "\" is not a Wine prefix (it has neither system.reg nor dosdevices); give "
            "the prefix in which the game runs, as in --wine ~/.wine");
  }
  // The normal form keeps a final slash, and parent_path drops just that: /home/pat/wp/ becomes
  // /home/pat/wp. Both spellings then give the same target, and so the same note of a cut
  // exchange.
  return full.string().back() == '/' ? full.parent_path() : full;
}

}  // namespace

bool is_wine_prefix(const std::string& folder) {
  // With an error code, a folder that cannot be examined counts as no prefix instead of throwing.
  std::error_code error;
  return fs::exists(fs::path(folder) / "system.reg", error) ||
         fs::is_directory(fs::path(folder) / "dosdevices", error);
}

namespace {

// Installed, the bridge is in /usr/lib/quorlin beside /usr/bin; in the
// build folder, the Windows programs are built beside the Linux ones.
fs::path find_bridge() {
  std::error_code error;
  // The search starts from the running program's own file, so the working folder does not matter.
  const fs::path here = fs::read_symlink("/proc/self/exe", error).parent_path();
  const fs::path installed = here / "../lib/quorlin/quorlin-bridge.exe";
  const fs::path built = here / "../../windows/bin/quorlin-bridge.exe";
  for (const fs::path& candidate : {installed, built}) {
    if (fs::is_regular_file(candidate, error)) {
      return candidate.lexically_normal();
    }
  }
  throw BridgeError(BridgeTrouble::kNoBridgeProgram,
                    "quorlin-bridge.exe is not installed (looked for " +
                        installed.lexically_normal().string() + " and " +
                        built.lexically_normal().string() +
                        "); install the quorlin package, or build it with make windows");
}

}  // namespace

BridgeCommand wine_bridge_command(const std::string& prefix, std::string_view game) {
  const fs::path wine = find_wine();
  const fs::path folder = checked_prefix(chosen_prefix(prefix));
  const fs::path bridge = find_bridge();
  BridgeCommand command;
  command.argv = {wine.string(), bridge.string()};
  if (game != link::kDefaultGame) {
    command.argv.insert(command.argv.end(), {"--game", std::string(game)});
  }
  command.environment = {"WINEPREFIX=" + folder.string()};
  // Wine's own notes would only bury what the bridge says when it fails.
  if (std::getenv("WINEDEBUG") == nullptr) {
    command.environment.emplace_back("WINEDEBUG=-all");
  }
  command.where = "the Wine prefix \"" + folder.string() + "\"";
  return command;
}

}  // namespace quorlin::bridge
