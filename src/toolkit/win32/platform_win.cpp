// windows.h must come before the other Windows headers.
#include <windows.h>

#include <commctrl.h>

#include <stdexcept>

#include "toolkit/last_resort.h"
#include "toolkit/platform.h"
#include "toolkit/win32/frame_manager_win.h"

namespace quorlin::toolkit {

struct Platform::Parts {
  HMODULE rich_edit = nullptr;
  WinFrameManager manager;
};

Platform::Platform(int&, char**) : parts_(std::make_unique<Parts>()) {
  install_last_resort("quorlin");
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The rich edit control's own library, for the result pane.
  parts_->rich_edit = LoadLibraryW(L"Msftedit.dll");
  if (parts_->rich_edit == nullptr) {
    throw std::runtime_error("could not load Msftedit.dll, which shows the game's replies");
  }
  set_current_frame_manager(&parts_->manager);
}

Platform::~Platform() {
  set_current_frame_manager(nullptr);
  parts_.reset();
}

}  // namespace quorlin::toolkit
