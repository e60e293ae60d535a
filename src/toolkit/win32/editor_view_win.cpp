// The gadgets' controls in the Windows back end, and their editor views.

#include <richedit.h>

#include <algorithm>

#include "toolkit/editor_view.h"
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

namespace {

constexpr const wchar_t* kZoomProperty = L"QuorlinZoom";

// A shown gadget's control, as it is for this call: set_text may make it
// anew.
class WinEditorView final : public EditorView {
 public:
  WinEditorView(WinFrameManager::Window& window, HWND control, Sheet& gadget)
      : window_(window), control_(control), gadget_(gadget) {}

  std::string text() override { return with_line_feeds(eight_bit(window_text(control_))); }

  void set_text(std::string_view text) override {
    if (dynamic_cast<RichTextEditor*>(&gadget_) != nullptr) {
      if (SendMessageW(control_, EM_GETLINECOUNT, 0, 0) > kMostLinesToEmpty) {
        control_ = renew_rich_edit(window_, control_);
      }
      stream_plain_text(control_, text);
    } else if (SendMessageW(control_, EM_GETLINECOUNT, 0, 0) > kMostLinesToEmpty) {
      control_ = renew_code_editor(window_, control_, dynamic_cast<TextEditor&>(gadget_), text);
      set_code_editor_modified(control_, true);
    } else {
      // Kept on the undo stack, so that Ctrl+Z brings back what was replaced.
      SETTEXTEX how = {ST_KEEPUNDO, 1200};
      const std::wstring native = wide(with_crlf(text));
      SendMessageW(control_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                   reinterpret_cast<LPARAM>(native.c_str()));
      code_editor_changed(control_);
      set_code_editor_modified(control_, true);
    }
  }

  bool modified() override { return code_editor_modified(control_); }
  void set_modified(bool modified) override { set_code_editor_modified(control_, modified); }
  void set_caret(std::size_t offset) override { set_code_caret(control_, offset); }
  void select(TextRange range) override { select_code_range(control_, range); }
  void set_marks(MarkKind kind, const std::vector<TextRange>& ranges) override {
    set_code_marks(control_, kind, ranges);
  }

  TextRange selection() override {
    CHARRANGE range = {};
    SendMessageW(control_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return {static_cast<std::size_t>(std::max<LONG>(range.cpMin, 0)),
            static_cast<std::size_t>(std::max<LONG>(range.cpMax, 0))};
  }

  void replace(TextRange range, std::string_view text) override {
    CHARRANGE part = {static_cast<LONG>(std::min<std::size_t>(range.begin, 0x7FFFFFFF)),
                      static_cast<LONG>(std::min<std::size_t>(range.end, 0x7FFFFFFF))};
    SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&part));
    const std::wstring native = wide(with_crlf(text));
    SendMessageW(control_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(native.c_str()));
    SendMessageW(control_, EM_SCROLLCARET, 0, 0);
  }

  void append(std::string_view text) override {
    SCROLLINFO bar = {};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    const bool at_end = GetScrollInfo(control_, SB_VERT, &bar) == 0 ||
                        bar.nPos + static_cast<int>(bar.nPage) >= bar.nMax;
    CHARRANGE before = {};
    SendMessageW(control_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));
    // A long line is never wrapped: it would cost the control minutes.
    if (has_long_line(text)) {
      SendMessageW(control_, EM_SETTARGETDEVICE, 0, 1);
    }
    CHARRANGE end = {-1, -1};
    SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    const std::wstring native = wide(with_crlf(text));
    SendMessageW(control_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(native.c_str()));
    if (at_end) {
      SendMessageW(control_, EM_SCROLLCARET, 0, 0);
    } else {
      SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&before));
    }
  }

  void zoom(int step) override {
    // Tenths of the first size, kept with the control.
    const auto was = reinterpret_cast<INT_PTR>(GetPropW(control_, kZoomProperty));
    const INT_PTR now = step == 0 ? 0 : std::clamp<INT_PTR>(was + step, -5, 20);
    SetPropW(control_, kZoomProperty, reinterpret_cast<HANDLE>(now));
    SendMessageW(control_, EM_SETZOOM, now == 0 ? 0 : static_cast<WPARAM>(10 + now),
                 now == 0 ? 0 : 10);
  }

 private:
  WinFrameManager::Window& window_;
  HWND control_;
  Sheet& gadget_;
};

}  // namespace

std::unique_ptr<EditorView> WinFrameManager::editor_view(Sheet& gadget) {
  HWND control = control_of(gadget);
  if (control == nullptr) {
    return nullptr;
  }
  return std::make_unique<WinEditorView>(*windows_.at(gadget.frame()), control, gadget);
}

}  // namespace quorlin::toolkit
