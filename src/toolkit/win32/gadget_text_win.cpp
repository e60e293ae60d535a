// The gadgets' text in the Windows back end: in the control once the frame
// is shown, else kept in the gadget until it is.

#include "toolkit/text_codec.h"
#include "toolkit/win32/code_editor_win.h"
#include "toolkit/win32/controls_win.h"
#include "toolkit/win32/frame_manager_win.h"

namespace quorlin::toolkit {

HWND WinFrameManager::control_of(const Sheet& sheet) const {
  if (sheet.frame() == nullptr) {
    return nullptr;
  }
  const auto window = windows_.find(sheet.frame());
  if (window == windows_.end()) {
    return nullptr;
  }
  const auto control = window->second->controls.find(&sheet);
  return control == window->second->controls.end() ? nullptr : control->second;
}

std::string WinFrameManager::text(Sheet& gadget) {
  HWND control = control_of(gadget);
  if (control == nullptr) {
    return dynamic_cast<TextGadget&>(gadget).stored_text();
  }
  return with_line_feeds(eight_bit(window_text(control)));
}

void WinFrameManager::set_text(Sheet& gadget, std::string_view text) {
  HWND control = control_of(gadget);
  if (control == nullptr) {
    dynamic_cast<TextGadget&>(gadget).stored_text() = std::string(text);
    unshown_modified_[&gadget] = true;
  } else if (dynamic_cast<RichTextEditor*>(&gadget) != nullptr) {
    Window& window = *windows_.at(gadget.frame());
    if (SendMessageW(control, EM_GETLINECOUNT, 0, 0) > kMostLinesToEmpty) {
      control = renew_rich_edit(window, control);
    }
    stream_plain_text(control, text);
  } else if (SendMessageW(control, EM_GETLINECOUNT, 0, 0) > kMostLinesToEmpty) {
    control = renew_code_editor(*windows_.at(gadget.frame()), control,
                                dynamic_cast<TextEditor&>(gadget), text);
    set_code_editor_modified(control, true);
  } else {
    // Kept on the undo stack, so that Ctrl+Z brings back what was replaced.
    SETTEXTEX how = {ST_KEEPUNDO, 1200};
    const std::wstring native = wide(with_crlf(text));
    SendMessageW(control, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(native.c_str()));
    code_editor_changed(control);
    set_code_editor_modified(control, true);
  }
}

bool WinFrameManager::modified(Sheet& editor) {
  HWND control = control_of(editor);
  return control != nullptr ? code_editor_modified(control) : unshown_modified_[&editor];
}

void WinFrameManager::set_modified(Sheet& editor, bool modified) {
  if (HWND control = control_of(editor)) {
    set_code_editor_modified(control, modified);
  } else {
    unshown_modified_[&editor] = modified;
  }
}

}  // namespace quorlin::toolkit
