#include "toolkit/qt/questions_qt.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace quorlin::toolkit {

std::optional<std::string> ask_text_qt(QWidget* parent, const std::string& title,
                                       const std::string& question, const std::string& initial) {
  QInputDialog dialog(parent);
  dialog.setObjectName("question");
  dialog.setWindowTitle(QString::fromStdString(title));
  dialog.setLabelText(QString::fromStdString(question));
  dialog.setTextValue(QString::fromStdString(initial));
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return dialog.textValue().toStdString();
}

std::optional<std::string> ask_file_qt(QWidget* parent, FileQuestion question,
                                       const std::string& suggested) {
  const bool open = question == FileQuestion::kOpen;
  QFileDialog dialog(parent, open ? "Open" : "Save As",
                     QFile::decodeName(QByteArray::fromStdString(suggested)),
                     "CAOS files (*.cos);;All files (*)");
  dialog.setObjectName("file-question");
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!open) {
    dialog.setDefaultSuffix("cos");
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

Answer ask_yes_no_qt(QWidget* parent, const std::string& title, const std::string& question,
                     bool with_cancel) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                  QString::fromStdString(question),
                  with_cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                              : QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setObjectName("yes-no-question");
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(with_cancel ? QMessageBox::Cancel : QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    default:
      return with_cancel ? Answer::kCancel : Answer::kNo;
  }
}

Answer ask_save_qt(QWidget* parent, const std::string& title, const std::string& question) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                  QString::fromStdString(question), QMessageBox::NoButton, parent);
  box.setObjectName("save-question");
  box.setTextFormat(Qt::PlainText);
  // The desktop's own words, whatever the style would give its buttons.
  QPushButton* save = box.addButton("&Save", QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton("Do&n't Save", QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
  save->setObjectName("save");
  discard->setObjectName("dont-save");
  cancel->setObjectName("cancel");
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == save      ? Answer::kYes
         : box.clickedButton() == discard ? Answer::kNo
                                          : Answer::kCancel;
}

void notify_qt(const std::string& message, const std::string& title, NoticeStyle style) {
  static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Information, QMessageBox::Warning,
                                                 QMessageBox::Critical};
  QMessageBox box(kIcons[static_cast<int>(style)], QString::fromStdString(title),
                  QString::fromStdString(message), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace quorlin::toolkit
