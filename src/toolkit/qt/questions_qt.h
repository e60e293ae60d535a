#pragma once

// The questions and notices of the Qt back end, each Qt's own dialog over
// `parent`: a line of text, a file, Yes or No (or Cancel), and a notice of
// the active window's.

#include <optional>
#include <string>

#include "toolkit/frame_manager.h"

class QWidget;

namespace quorlin::toolkit {

std::optional<std::string> ask_text_qt(QWidget* parent, const std::string& title,
                                       const std::string& question, const std::string& initial);
std::optional<std::string> ask_file_qt(QWidget* parent, FileQuestion question,
                                       const std::string& suggested);
Answer ask_yes_no_qt(QWidget* parent, const std::string& title, const std::string& question,
                     bool with_cancel);
// Save (kYes), Don't Save (kNo) or Cancel, which closing it answers too.
Answer ask_save_qt(QWidget* parent, const std::string& title, const std::string& question);
void notify_qt(const std::string& message, const std::string& title, NoticeStyle style);

}  // namespace quorlin::toolkit
