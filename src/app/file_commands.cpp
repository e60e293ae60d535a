#include "app/file_commands.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "app/commands.h"
#include "app/file_store.h"
#include "app/quorlin_frame.h"
#include "app/text_file.h"
#include "base/game_text.h"
#include "base/thousands.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

using toolkit::NoticeStyle;

void tell(QuorlinFrame& window, const std::string& message, NoticeStyle style) {
  toolkit::show_message(window.message_pane(), message, style);
}

// The text and its form now in the pane, as the file had it.
void show_file(QuorlinFrame& window, const std::string& path, const FileText& file,
               const std::optional<FileStamp>& stamp) {
  // The old marks belong to the text being replaced, so they go first.
  toolkit::mark_text(window.input_pane(), toolkit::MarkKind::kLine, {});
  toolkit::set_gadget_value(file.text, window.input_pane());
  // Must follow the setting of the text, so that filling the pane does not count as an edit by the
  // user.
  window.frame_manager().set_modified(window.input_pane(), false);
  toolkit::set_caret(window.input_pane(), 0);
  window.set_document({path, file.form, stamp});
  // new_file comes through here with an empty path, so add_recent_file has to cope with one.
  window.add_recent_file(path);
  window.show_status();
}

const char* line_end_words(LineEnd end) {
  return end == LineEnd::kCrLf ? "CR LF" : end == LineEnd::kLf ? "LF" : "CR";
}

// Writes the pane's text to `path`, which is the document's own file when
// `own`. Asks before writing over what another program wrote there.
bool save_to(QuorlinFrame& window, const std::string& path, bool own) {
  std::string text;
  try {
    text = toolkit::gadget_value(window.input_pane());
  } catch (const base::NotEightBit& error) {
    tell(window, "could not save " + path + ": " + error.what(), NoticeStyle::kError);
    return false;
  }
  Document document = window.document();
  if (own && document.stamp) {
    const std::optional<FileStamp> now = file_stamp(path);
    if (now && *now != *document.stamp &&
        window.frame_manager().ask_yes_no(
            window, "File changed on disk",
            path + " changed on disk after it was opened here, perhaps in another program.\n"
                   "Write the window's text over it? (No keeps the file as it is.)",
            false) != toolkit::Answer::kYes) {
      tell(window,
           "not saved: " + path +
               " changed on disk, and was kept as it is; the window still holds your text. "
               "Save As writes it to another file.",
           NoticeStyle::kWarning);
      return false;
    }
  }
  try {
    document.stamp = replace_file(path, file_of_text(text, document.form), FileAccess::kAsItWas);
  } catch (const FileError& error) {
    tell(window,
         "could not save " + path + ": " + error.what() +
             (error.kept_copy().empty() ? "; the file on disk is as it was" : "") +
             ", and the window still holds your text",
         NoticeStyle::kError);
    return false;
  }
  const bool mixed = document.form.mixed_line_ends;
  document.form.mixed_line_ends = false;
  document.path = path;
  window.set_document(document);
  window.frame_manager().set_modified(window.input_pane(), false);
  window.add_recent_file(path);
  window.show_status();
  tell(window,
       mixed ? "saved " + path + "; its lines now all end in " +
                   line_end_words(document.form.line_end)
             : std::string(),
       NoticeStyle::kInformation);
  return true;
}

std::string name_of(const std::string& path) {
  // Both kinds of slash separate folders here: "C:\mods/a.cos" gives "a.cos".
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a file dialog begins: at the text's own file, else in the folder
// of the file used last.
std::string where_to_begin(QuorlinFrame& window) {
  if (!window.document().path.empty() || window.recent_files().empty()) {
    return window.document().path;
  }
  const std::string& last = window.recent_files().front();
  const std::size_t slash = last.find_last_of("/\\");
  // The slash is kept, so the dialog receives a folder and no file name: "/home/me/a.cos" gives
  // "/home/me/".
  return slash == std::string::npos ? std::string() : last.substr(0, slash + 1);
}

}  // namespace

// An edited text that belongs to a file is always unsaved. One without a file counts as unsaved
// only when it is neither empty nor equal to a command in the history, from which it could be
// brought back.
bool has_unsaved_text(QuorlinFrame& window) {
  if (!window.frame_manager().modified(window.input_pane())) {
    return false;
  }
  if (!window.document().path.empty()) {
    return true;
  }
  try {
    const std::string text = toolkit::gadget_value(window.input_pane());
    const std::vector<std::string>& kept = window.history().entries();
    return !text.empty() && std::find(kept.begin(), kept.end(), text) == kept.end();
  } catch (const std::exception&) {
    return true;  // text that the game cannot take is no command kept
  }
}

bool may_leave_text(QuorlinFrame& window, const std::string& doing) {
  if (!has_unsaved_text(window)) {
    return true;
  }
  const std::string& path = window.document().path;
  const std::string question =
      (path.empty() ? std::string("The input pane's text has never been saved.")
                    : "The changes to " + name_of(path) + " are not saved.") +
      "\nSave them before " + doing + "?";
  switch (window.frame_manager().ask_save(window, "Unsaved text", question)) {
    case toolkit::Answer::kYes:
      return save_file(window);
    case toolkit::Answer::kNo:
      return true;
    case toolkit::Answer::kCancel:
      break;
  }
  return false;
}

void new_file(QuorlinFrame& window) {
  if (!may_leave_text(window, "starting a new text")) {
    return;
  }
  clear_panes(window);
  show_file(window, {}, FileText{}, std::nullopt);
}

namespace {

// A file at least this long is said to be loading while the pane takes it.
constexpr std::size_t kLongFile = 1024 * 1024;

}  // namespace

bool open_path(QuorlinFrame& window, const std::string& path) {
  FileBytes bytes;
  FileText file;
  try {
    bytes = read_file(path);
    file = text_of_file(bytes.bytes);
  } catch (const std::exception& error) {
    tell(window, "could not open " + path + ": " + error.what() + "; the input pane is as it was",
         NoticeStyle::kError);
    return false;
  }
  clear_panes(window);
  // A long text takes a while to lay out; the status line says why.
  if (bytes.bytes.size() >= kLongFile) {
    window.show_progress("loading " + path + " (" + base::with_thousands(bytes.bytes.size()) +
                         " bytes)...");
  }
  show_file(window, path, file, bytes.stamp);
  if (file.form.mixed_line_ends) {
    tell(window,
         "the lines of " + path + " end in more than one way; a save ends them all in " +
             line_end_words(file.form.line_end),
         NoticeStyle::kWarning);
  }
  return true;
}

void open_file(QuorlinFrame& window) {
  if (!may_leave_text(window, "opening another file")) {
    return;
  }
  const std::optional<std::string> path =
      window.frame_manager().ask_file(window, toolkit::FileQuestion::kOpen, where_to_begin(window));
  if (path) {
    open_path(window, *path);
  }
}

void open_at_start(QuorlinFrame& window, const std::string& path) {
  // Read once only to learn whether the file is missing. Any other failure falls through to
  // open_path, which reads it again and reports the error.
  try {
    (void)read_file(path);
  } catch (const FileError& error) {
    if (error.missing()) {
      // The document takes the path with no stamp, so Save writes there without a file dialog. The
      // pane's text stays as it is, and the path joins the recent files only when it is saved.
      window.set_document({path, TextForm{}, std::nullopt});
      window.show_status();
      tell(window, path + " does not exist yet; Save makes it", NoticeStyle::kInformation);
      return;
    }
  }
  open_path(window, path);
}

bool save_file(QuorlinFrame& window) {
  if (window.document().path.empty()) {
    return save_file_as(window);
  }
  return save_to(window, window.document().path, true);
}

// Cancel returns false. Choosing the document's own path counts as an ordinary save, so save_to
// compares the stamp; for another path it does not.
bool save_file_as(QuorlinFrame& window) {
  const std::optional<std::string> path =
      window.frame_manager().ask_file(window, toolkit::FileQuestion::kSave, where_to_begin(window));
  // The dialog asked already before a file is written over.
  return path && save_to(window, *path, *path == window.document().path);
}

void open_dropped(QuorlinFrame& window, const std::vector<std::string>& paths) {
  if (paths.empty() || !may_leave_text(window, "opening " + name_of(paths.front()))) {
    return;
  }
  // Told only after the first file opened, so that the message about a failed opening is not
  // replaced.
  if (open_path(window, paths.front()) && paths.size() > 1) {
    tell(window,
         std::to_string(paths.size()) + " files were dropped; the window holds one, so only " +
             paths.front() + " was opened",
         NoticeStyle::kInformation);
  }
}

}  // namespace quorlin::app
