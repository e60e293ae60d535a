#include "toolkit/frame_manager.h"

#include "toolkit/editor_view.h"

#include <algorithm>

namespace quorlin::toolkit {
namespace {

thread_local FrameManager* current = nullptr;

}  // namespace

void Waiting::ask_close() {
  if (!close_asked_) {
    close_asked_ = true;
    if (on_close_) {
      on_close_();
    }
  }
}

void Waiting::escape() {
  if (on_escape_) {
    on_escape_();
  }
}

std::string FrameManager::text(Sheet& gadget) {
  if (const std::unique_ptr<EditorView> view = editor_view(gadget)) {
    return view->text();
  }
  return dynamic_cast<TextGadget&>(gadget).stored_text();
}

void FrameManager::set_text(Sheet& gadget, std::string_view text) {
  if (const std::unique_ptr<EditorView> view = editor_view(gadget)) {
    view->set_text(text);
    return;
  }
  dynamic_cast<TextGadget&>(gadget).stored_text() = std::string(text);
  unshown_modified_[&gadget] = true;
}

void FrameManager::set_caret(Sheet& editor, std::size_t offset) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    view->set_caret(offset);
  }
}

void FrameManager::select(Sheet& editor, TextRange range) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    view->select(range);
  }
}

void FrameManager::set_marks(Sheet& editor, MarkKind kind, const std::vector<TextRange>& ranges) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    view->set_marks(kind, ranges);
  }
}

TextRange FrameManager::selection(Sheet& editor) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    return view->selection();
  }
  return {};
}

void FrameManager::replace(Sheet& editor, TextRange range, std::string_view text) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    view->replace(range, text);
    return;
  }
  std::string& stored = dynamic_cast<TextGadget&>(editor).stored_text();
  const std::size_t begin = std::min(range.begin, stored.size());
  const std::size_t end = std::clamp(range.end, begin, stored.size());
  stored.replace(begin, end - begin, text);
  unshown_modified_[&editor] = true;
}

void FrameManager::append(Sheet& gadget, std::string_view text) {
  if (const std::unique_ptr<EditorView> view = editor_view(gadget)) {
    view->append(text);
    return;
  }
  dynamic_cast<TextGadget&>(gadget).stored_text() += text;
}

void FrameManager::zoom(Sheet& editor, int step) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    view->zoom(step);
  }
}

bool FrameManager::modified(Sheet& editor) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    return view->modified();
  }
  return unshown_modified(editor);
}

void FrameManager::set_modified(Sheet& editor, bool modified) {
  if (const std::unique_ptr<EditorView> view = editor_view(editor)) {
    view->set_modified(modified);
    return;
  }
  unshown_modified_[&editor] = modified;
}

bool FrameManager::unshown_modified(const Sheet& gadget) const {
  const auto found = unshown_modified_.find(&gadget);
  return found != unshown_modified_.end() && found->second;
}

void FrameManager::wait_aside(SimpleFrame& frame, const std::function<void()>& work,
                              const std::function<void()>& on_close,
                              const std::function<void()>& on_escape) {
  Waiting waiting(on_close, on_escape);
  if (!set_waiting(frame, &waiting)) {
    work();
    return;
  }
  try {
    run_beside(frame, work);
  } catch (...) {
    set_waiting(frame, nullptr);
    throw;
  }
  set_waiting(frame, nullptr);
  // Asked again, now that the frame can answer.
  if (waiting.close_asked()) {
    close(frame);
  }
}

FrameManager* current_frame_manager() { return current; }

void set_current_frame_manager(FrameManager* manager) { current = manager; }

}  // namespace quorlin::toolkit
