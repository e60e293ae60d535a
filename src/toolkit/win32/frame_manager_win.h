#pragma once

// The native Windows back end: rich edit controls (msftedit.dll) that are
// only ever given plain text, for text editors coloured through their
// colourer (code_editor_win.h) and for rich-text editors; a STATIC for the
// message strip and one for the status line; BUTTONs; a menu bar with an
// accelerator table for its keystrokes; and layouts placed on WM_SIZE. The
// first text editor has the keyboard focus when a frame is shown, and
// Escape hides its strips. Notices belong to the active frame.

#include <windows.h>

#include <map>
#include <memory>
#include <optional>

#include "toolkit/frame.h"
#include "toolkit/frame_manager.h"

namespace quorlin::toolkit {

// A task posted to a frame (post): its LPARAM is a std::function<void()>
// made with new, which the frame runs and deletes.
inline constexpr UINT kTaskMessage = WM_APP + 1;

// The controls hold far more than the block's 1,048,575 characters.
inline constexpr LPARAM kTextLimit = 0x7FFFFFFE;

class WinFrameManager final : public FrameManager {
 public:
  WinFrameManager();
  ~WinFrameManager() override;

  void initialize(SimpleFrame& frame, const FrameOptions& options) override;
  void show(SimpleFrame& frame, Sheet* layout) override;
  int run(SimpleFrame& frame) override;
  void show_message(MessageStrip& strip, NoticeStyle style) override;
  void show_status(StatusLine& line) override;
  std::optional<std::string> ask_text(SimpleFrame& frame, const std::string& title,
                                      const std::string& question,
                                      const std::string& initial) override;
  std::optional<std::string> ask_file(SimpleFrame& frame, FileQuestion question,
                                      const std::string& suggested) override;
  Answer ask_yes_no(SimpleFrame& frame, const std::string& title, const std::string& question,
                    bool with_cancel) override;
  Answer ask_save(SimpleFrame& frame, const std::string& title,
                  const std::string& question) override;
  void show_panel(Panel& panel) override;
  void post(SimpleFrame& frame, std::function<void()> task) override;
  std::optional<WindowShape> window_shape(SimpleFrame& frame) override;
  void set_clipboard(const std::string& text) override;
  void renew_menus(SimpleFrame& frame) override;
  void close(SimpleFrame& frame) override;
  void set_cursor(SimpleFrame& frame, Cursor cursor) override;
  void notify(const std::string& message, const std::string& title, NoticeStyle style) override;

  struct Window;

 protected:
  std::unique_ptr<EditorView> editor_view(Sheet& gadget) override;
  bool set_waiting(SimpleFrame& frame, Waiting* waiting) override;
  void run_beside(SimpleFrame& frame, const std::function<void()>& work) override;

 private:
  HWND control_of(const Sheet& sheet) const;
  HWND notice_owner() const;

  std::map<const SimpleFrame*, SIZE> sizes_;
  std::map<const SimpleFrame*, WindowShape> shapes_;
  std::map<const SimpleFrame*, std::unique_ptr<Window>> windows_;
  HFONT font_ = nullptr;
};

}  // namespace quorlin::toolkit
