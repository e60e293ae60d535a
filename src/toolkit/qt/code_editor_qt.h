#pragma once

// The Qt back end's text editor, the same few verbs as the Win32 one's
// (toolkit/win32/code_editor_win.h): a plain-text editor coloured by a
// syntax highlighter block by block (text_styles_qt.h) where the sheet has
// a colourer, its caret's moves and its modified flag told to the sheet,
// its whole text replaced in one step that Ctrl+Z takes back, and its marks
// as extra selections.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/editor_view.h"
#include "toolkit/sheet.h"

class QPlainTextEdit;

namespace quorlin::toolkit {

// A text editor's is in a fixed-width font, unwrapped, with a gutter of
// line numbers; a rich-text editor's keeps no undo.
QPlainTextEdit* make_code_editor_qt(TextGadget& text, bool modified);

// An editor's marks of both kinds, kept to show both when one changes.
struct EditorMarks {
  std::vector<TextRange> lines;
  std::vector<TextRange> pairs;
};

// From now on, a change of the editor's text clears its line marks.
void clear_line_marks_on_change(QPlainTextEdit& native, EditorMarks& marks);
// The editor's text `step`s larger or smaller; 0: as at first.
void zoom_code_editor_qt(QPlainTextEdit& editor, int step);

// A shown editor's view (toolkit/editor_view.h); `undoable`: its set_text
// can be taken back with Ctrl+Z, as an input editor's is.
class QtEditorView final : public EditorView {
 public:
  QtEditorView(QPlainTextEdit& editor, EditorMarks& marks, bool undoable)
      : editor_(editor), marks_(marks), undoable_(undoable) {}

  std::string text() override;
  void set_text(std::string_view text) override;
  bool modified() override;
  void set_modified(bool modified) override;
  void set_caret(std::size_t offset) override;
  void select(TextRange range) override;
  void set_marks(MarkKind kind, const std::vector<TextRange>& ranges) override;
  TextRange selection() override;
  void replace(TextRange range, std::string_view text) override;
  void append(std::string_view text) override;
  void zoom(int step) override;

 private:
  QPlainTextEdit& editor_;
  EditorMarks& marks_;
  bool undoable_;
};

}  // namespace quorlin::toolkit
