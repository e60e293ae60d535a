#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/last_resort.h"

namespace quorlin::toolkit {
namespace {

// Started from a menu, a program's standard error reaches nobody: then a
// person can only be told in a window, where there is a display for one.
bool told_only_in_a_window() {
  if (isatty(STDERR_FILENO) == 1) {
    return false;
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr &&
      (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0)) {
    return false;
  }
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

void tell_user(const char* program, const char* line) {
  std::fprintf(stderr, "%s: %s\n", program, line);
  std::fflush(stderr);
  if (!told_only_in_a_window()) {
    return;
  }
  if (QApplication::instance() != nullptr) {
    QMessageBox::critical(nullptr, QString::fromUtf8(program), QString::fromUtf8(line));
    return;
  }
  int count = 1;
  char* words[] = {const_cast<char*>(program), nullptr};
  const QApplication application(count, words);
  QMessageBox::critical(nullptr, QString::fromUtf8(program), QString::fromUtf8(line));
}

}  // namespace quorlin::toolkit
