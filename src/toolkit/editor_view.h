#pragma once

// The seam of a text gadget: the few verbs that a back end's editor has,
// each back end's own (a QPlainTextEdit, a rich edit, the recording), over
// which the shared pieces are written once: the gadget's value, the marks
// of flow words and errors, and next finding a range, completion at the
// caret and a word's tip. What needs no window (where a word is found,
// which words complete one, a gutter's width) is computed in shared code;
// a view only shows it.
//
// A view stands for the gadget's control as it is now, for the call at
// hand: a back end may make the control anew, so it is not kept.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

class EditorView {
 public:
  virtual ~EditorView() = default;

  // The text as 8-bit characters; throws TextNotEightBit.
  virtual std::string text() = 0;
  // Shows `text` as the whole plain text: for a text editor, in one step
  // that Ctrl+Z takes back. The editor is modified then.
  virtual void set_text(std::string_view text) = 0;
  virtual bool modified() = 0;
  // A flip is told to the sheet (TextEditor::modified_changed).
  virtual void set_modified(bool modified) = 0;
  // The caret to `offset` (the end when past it), in view, with the focus.
  virtual void set_caret(std::size_t offset) = 0;
  // Selects `range` (clamped to the text), in view, with the focus; the
  // caret at range.end, so that a range whose begin is past its end puts
  // it at the start of what is selected.
  virtual void select(TextRange range) = 0;
  // Marks `ranges` in the way of `kind`, in place of that kind's marks.
  virtual void set_marks(MarkKind kind, const std::vector<TextRange>& ranges) = 0;
  // What is selected; where the caret is, when nothing is.
  virtual TextRange selection() = 0;
  // `range` (clamped to the text) replaced by `text`, in one step that
  // Ctrl+Z takes back, the caret after it.
  virtual void replace(TextRange range, std::string_view text) = 0;
  // `text` added at the end, the caret and the view left where they are
  // unless they were at the end.
  virtual void append(std::string_view text) = 0;
  // The text's size `step`s larger (smaller when negative), or as it was
  // at first for 0.
  virtual void zoom(int step) = 0;
};

}  // namespace quorlin::toolkit
