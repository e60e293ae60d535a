#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "toolkit/last_resort.h"
#include "toolkit/platform.h"
#include "toolkit/qt/frame_manager_qt.h"

namespace quorlin::toolkit {
namespace {

bool has_display() {
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return true;
    }
  }
  return false;
}

// Qt draws no SVG without its plugin: the sizes are pictures of their own.
QIcon program_icon() {
  QIcon icon;
  for (const QString& name : QDir(":/icons").entryList(QDir::Files)) {
    icon.addFile(":/icons/" + name);
  }
  return icon;
}

}  // namespace

struct Platform::Parts {
  Parts(int& argc, char** argv) : application(argc, argv) {
    QApplication::setWindowIcon(program_icon());
  }
  QApplication application;
  QtFrameManager manager;
};

Platform::Platform(int& argc, char** argv) {
  install_last_resort("quorlin");
  if (!has_display()) {
    std::fputs(
        "There is no display to show the window on (DISPLAY is not set).\n"
        "Run it on a desktop, or under a virtual display: xvfb-run quorlin\n",
        stderr);
    std::exit(1);
  }
  parts_ = std::make_unique<Parts>(argc, argv);
  set_current_frame_manager(&parts_->manager);
}

Platform::~Platform() { set_current_frame_manager(nullptr); }

}  // namespace quorlin::toolkit
