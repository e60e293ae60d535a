#pragma once

// The Qt back end's colouring of an editor through a LineColourer. Each
// block keeps the state its line ends in (its user state), made again on
// every change for the changed lines and those after them whose state
// changed; formats are set only on the blocks about to be painted, so that
// a paste of a megabyte costs a lexer pass, not a megabyte of formats.

#include <QObject>
#include <QTextCharFormat>
#include <string>
#include <vector>

#include "toolkit/sheet.h"

class QPlainTextEdit;
class QTextBlock;

namespace quorlin::toolkit {

// The format of `style` on a palette whose base is dark or light.
QTextCharFormat format_of(TextStyle style, bool dark);

class EditorColouring final : public QObject {
 public:
  // Colours `editor`, whose child it becomes.
  EditorColouring(QPlainTextEdit* editor, LineColourer colourer, bool dark);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restate(int position, int added);
  void colour_visible();
  void colour(const QTextBlock& block);
  int colour_line(const QTextBlock& block, int state);

  QPlainTextEdit* editor_;
  LineColourer colourer_;
  QTextCharFormat formats_[8];
  bool plain_[8] = {};
  std::vector<StyledSpan> spans_;
  std::string line_;
  bool colouring_ = false;
};

}  // namespace quorlin::toolkit
