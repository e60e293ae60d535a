// The real window on Qt's offscreen platform, against the stand-in game,
// driven as a player would: type, click, read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/commands.h"
#include "app/file_commands.h"
#include "app/quorlin_frame.h"
#include "app/window_shape.h"
#include "kernel/kernel.h"
#include "kernel/scoped.h"
#include "link/codec.h"
#include "link/exchange.h"
#include "report/report.h"
#include "route/route_to_game.h"
#include "route/tcp_route.h"
#include "route/wine_route.h"
#include "support/cut_command.h"
#include "support/openc2e_process.h"
#include "support/standin_process.h"
#include "support/test_process.h"
#include "toolkit/commands.h"
#include "toolkit/platform.h"
#include "toolkit/qt/frame_manager_qt.h"

namespace quorlin::app {
namespace {

using ::testing::HasSubstr;

// A copy of what a message box showed, to be read after the box itself is gone.
struct Notice {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes the next message box that appears and says what it showed. Gives
// up after ten seconds, closing whatever modal window is open, so that no
// test can hang on a notice.
class NoticeCatcher {
 public:
  // A modal box runs its own event loop, and the timer fires inside it while the call that opened
  // the box is still waiting. The catcher must therefore exist before the click that brings the
  // box up.
  NoticeCatcher() {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // Copied before accept(), which closes the box.
        notice_ = Notice{box->windowTitle(), box->text(), box->icon()};
        box->accept();
        poll_.stop();
      }
    });
    poll_.start();
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
      poll_.stop();
      // Reached after ten seconds even if a notice was caught earlier, because that does not stop
      // the watchdog. Keep a catcher's scope shorter than this around other modal windows.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
      }
    });
    watchdog_.start(10'000);
  }

  const std::optional<Notice>& notice() const { return notice_; }

 private:
  QTimer poll_;
  QTimer watchdog_;
  std::optional<Notice> notice_;
};

// Does `answer` to the next modal window that appears, of kind T, once;
// gives up after ten seconds, closing it, so that no test hangs on it.
template <typename T>
class ModalAnswer {
 public:
  // Like the catcher above, this must be built before the action that opens the window, since that
  // action returns only once the window is closed.
  explicit ModalAnswer(std::function<void(T&)> answer) : answer_(std::move(answer)) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
        // Stopped before the answer runs: answering may turn the event loop, and the timer would
        // then find the same window and answer it again.
        poll_.stop();
        // Read first, because the answer usually closes the window.
        seen_ = modal->windowTitle().toStdString();
        answer_(*modal);
      }
    });
    poll_.start();
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
      poll_.stop();
      // A question of the modal window's own may stand on it.
      for (int k = 0; k < 4 && QApplication::activeModalWidget() != nullptr; ++k) {
        QApplication::activeModalWidget()->close();
      }
    });
    watchdog_.start(10'000);
  }
  // The title of the window answered; empty when none came.
  const std::string& seen() const { return seen_; }

 private:
  std::function<void(T&)> answer_;
  QTimer poll_;
  QTimer watchdog_;
  std::string seen_;
};

// Types the whole path in the dialog's name field and presses OK, as a
// user may.
void type_file_name(QFileDialog& dialog, const std::string& path) {
  // This is the object name inside Qt's own file dialog. A native dialog has no such child, so the
  // check below would fail there.
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(QString::fromStdString(path));
  // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
  // dialog's version runs all the same.
  static_cast<QDialog&>(dialog).accept();  // the file dialog's own, as OK is
}

// Reads in binary mode, so that CR LF and bytes above 127 are compared exactly as they are on
// disk.
std::string bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Window : public ::testing::Test {
 protected:
  void open(const std::vector<std::string>& standin_options) {
    game_ = std::make_unique<testing::StandIn>(standin_options);
    ASSERT_TRUE(game_->ready());
    open_window();
  }

  // The window alone, for a game that runs already.
  void open_window() {
    frame_ = std::make_unique<QuorlinFrame>();
    toolkit::show_frame(*frame_);
    auto* manager = dynamic_cast<toolkit::QtFrameManager*>(&frame_->frame_manager());
    ASSERT_NE(manager, nullptr);
    // The fixture does not own this widget or those found in it. They are looked up once here, so
    // a widget that the window replaces later must be looked up afresh, as shown_action does.
    window_ = manager->window_of(*frame_);
    ASSERT_NE(window_, nullptr);
    input_ = window_->findChild<QPlainTextEdit*>("text-editor");
    result_ = window_->findChild<QPlainTextEdit*>("rich-text-editor");
    strip_ = window_->findChild<QLabel*>("message-strip");
    // Whatever is not called Inject is taken for About. That works while the window has these two
    // buttons; with a third, about_ would be whichever came last.
    for (auto* button : window_->findChildren<QPushButton*>()) {
      (button->text() == "Inject" ? inject_ : about_) = button;
    }
    ASSERT_TRUE(input_ && result_ && strip_ && inject_ && about_);
  }

  void TearDown() override {
    // A test that closes the window itself may set this to null, and then nothing is touched here.
    if (window_ != nullptr) {
      // What a test typed is no text of the user's to ask about.
      frame_->frame_manager().set_modified(frame_->input_pane(), false);
      window_->close();
    }
    // The path is empty unless the test called folder().
    if (!folder_.empty()) {
      std::filesystem::remove_all(folder_);
    }
  }
  std::filesystem::path folder_;

  // setPlainText replaces the whole pane, so a test that needs its earlier text afterwards has to
  // set it again.
  void inject(const QString& command) {
    input_->setPlainText(command);
    inject_->click();
  }

  std::string result_text() { return toolkit::gadget_value(frame_->result_pane()); }
  // The item of the menu bar shown: one renewed, and not yet gone, is idle.
  QAction* shown_action(const QString& item) const {
    for (auto* action : window_->findChildren<QAction*>(item)) {
      auto* bar = action->parent() != nullptr ? qobject_cast<QMenuBar*>(action->parent()->parent())
                                              : nullptr;
      if (bar != nullptr && bar->isEnabled()) {
        return action;
      }
    }
    return nullptr;
  }
  void choose(const char* item) {
    QAction* action = shown_action(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
  }
  QString status_text() const { return window_->findChild<QLabel*>("status-line")->text(); }
  // A folder of the test's own, gone when it ends.
  std::string folder() {
    if (folder_.empty()) {
      folder_ = std::filesystem::temp_directory_path() /
                ("quorlin-window-test-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::remove_all(folder_);
      std::filesystem::create_directories(folder_);
      // Private, as a state folder must be.
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
    return folder_.string();
  }
  // What the message strip shows; nothing while it is hidden.
  std::string strip_text() const {
    return strip_->isVisible() ? strip_->text().toStdString() : std::string();
  }

  std::unique_ptr<testing::StandIn> game_;
  std::unique_ptr<QuorlinFrame> frame_;
  QWidget* window_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  QPlainTextEdit* result_ = nullptr;
  QLabel* strip_ = nullptr;
  QPushButton* inject_ = nullptr;
  QPushButton* about_ = nullptr;
};

TEST_F(Window, ShowsTheTitleAndTheSizeAsked) {
  open({});
  EXPECT_EQ(window_->windowTitle(), "Quorlin for Creatures Adventures");
  EXPECT_EQ(window_->size(), QSize(400, 250));
  // A button's position is relative to the row that holds it, so the row's own offset is added
  // before it is compared with the pane's.
  EXPECT_LT(input_->geometry().top(), inject_->geometry().top() + inject_->parentWidget()->y());
  EXPECT_LT(inject_->x(), about_->x()) << "Inject stands left of About";
}

TEST_F(Window, InjectPutsTheReplyInTheResultPaneEachTimeAfresh) {
  open({});
  inject("outs \"hello\"");
  EXPECT_EQ(result_->toPlainText(), "hello");
  EXPECT_EQ(input_->toPlainText(), "outs \"hello\"") << "the command stays for another press";
  inject("setv va00 2 outv va00");
  EXPECT_EQ(result_->toPlainText(), "2") << "replaced, not appended";
  // Sends the unchanged text again. The command sets va00 itself, so the reply is 2 again and not
  // 22.
  inject_->click();
  EXPECT_EQ(result_->toPlainText(), "2");
  inject("");
  EXPECT_EQ(result_->toPlainText(), "") << "an empty command is sent too";
}

// The stand-in echoes the whole request, so each is sent in the engine's
// form already, and comes back as it was typed.
TEST_F(Window, RepliesAreShownAsTheCharactersTheyAre) {
  open({"--echo"});
  // Texts that a rich-text pane could take for markup: HTML tags, a loose less-than sign, RTF and
  // an entity, with a non-breaking space among them.
  const QString cases[] = {"execute\n<b>x</b>", "execute\n1 < 2 <i>y</i>",
                           "execute\n{\\rtf1 \\b bold}",
                           QString::fromUtf8("execute\ncaf\u00e9\u00a0\u00ff &amp;")};
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    inject(text);
    // The exact comparison is made on bytes, through the toolkit.
    EXPECT_EQ(result_text(), text.toLatin1().toStdString());
    // toPlainText turns non-breaking spaces into plain ones, so both sides are levelled before
    // they are compared.
    EXPECT_EQ(result_->toPlainText().replace(QChar(0xA0), ' '),
              QString(text).replace(QChar(0xA0), ' '));
  }
}

// The click keeps the GUI thread busy until the reply comes, so a second thread has to look at the
// cursor. It looks every 5 ms during a delay of 400 ms.
TEST_F(Window, TheBusyPointerShowsDuringTheExchangeOnly) {
  open({"--delay", "400"});
  std::atomic<bool> done{false};
  std::atomic<bool> seen_busy{false};
  // Minus one means that the shape was never read, and no cursor shape has that value.
  std::atomic<int> seen_shape{-1};
  std::thread watcher([&] {
    while (!done.load()) {
      // The exchange makes this happen once: the shape is read at the first busy sight and not
      // again.
      if (frame_->cursor() == toolkit::Cursor::kBusy && !seen_busy.exchange(true)) {
        // The cursor's acquire orders this after the GUI thread set it.
        if (const QCursor* cursor = QGuiApplication::overrideCursor()) {
          seen_shape.store(cursor->shape());
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  inject("outv 1");
  // Must come before join(), or the watcher would never leave its loop.
  done.store(true);
  watcher.join();
  EXPECT_TRUE(seen_busy.load());
  EXPECT_EQ(seen_shape.load(), Qt::WaitCursor);
  EXPECT_EQ(result_->toPlainText(), "1");
  EXPECT_EQ(frame_->cursor(), toolkit::Cursor::kNormal);
  // The override has to be taken back as well as the frame's own state, since it applies to the
  // whole application.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Window, AboutShowsTheVersionNoticeAndChangesNoPane) {
  open({});
  inject("outs \"kept\"");
  input_->setPlainText("typed");
  const NoticeCatcher catcher;
  about_->click();
  ASSERT_TRUE(catcher.notice().has_value()) << "no notice appeared";
  EXPECT_EQ(catcher.notice()->title, "Creatures Adventures Quorlin");
  EXPECT_EQ(catcher.notice()->text, QString::fromUtf8(kAboutText))
      << "the notice is the four lines alone; where commands go is in the status line";
  EXPECT_TRUE(catcher.notice()->text.startsWith("Version 1.1\n"));
  EXPECT_EQ(catcher.notice()->icon, QMessageBox::Information);
  // Both panes were given known text beforehand, so a change made by the notice would show.
  EXPECT_EQ(input_->toPlainText(), "typed");
  EXPECT_EQ(result_->toPlainText(), "kept");
}

TEST_F(Window, ACharacterAbove255IsRefusedAndNothingIsSent) {
  open({"--echo"});
  inject("before");
  const NoticeCatcher catcher;
  inject(QString::fromUtf8("outs \"\u4e2d\""));
  EXPECT_FALSE(catcher.notice().has_value()) << "a notice appeared";
  EXPECT_THAT(strip_text(), HasSubstr("U+4E2D at line 1, column 7"));
  EXPECT_EQ(result_->toPlainText(), "execute\nbefore") << "the reply pane keeps what it held";

  kernel::Kernel& k = kernel::system_kernel();
  const kernel::ScopedHandle block(
      k, k.create_mapping(std::string(link::kGameNames.block), link::kBlockSize));
  const kernel::ScopedView view(k, k.map_view(block.get()));
  EXPECT_EQ(link::read_reply(view.get()), "execute\nbefore")
      << "the refused command reached the block";
}

TEST_F(Window, AZeroCharacterInsideIsRefusedWithItsPlaceAndNothingIsSent) {
  open({"--echo"});
  inject("before");
  const NoticeCatcher catcher;
  // The zero is added as a QChar, since a C string literal would end at it. With two characters
  // before it, it stands at column 3.
  inject(QString("ab") + QChar(0) + QString("cd"));
  EXPECT_FALSE(catcher.notice().has_value()) << "a notice appeared";
  EXPECT_THAT(strip_text(), HasSubstr("a 0 byte at line 1, column 3"));
  EXPECT_EQ(result_->toPlainText(), "");
}

TEST_F(Window, AFailedExchangeIsToldInTheStripAndTheWindowStaysUsable) {
  // A small block makes the limit easy to reach with a command of ordinary length.
  open({"--block-size", "4096"});
  inject("outv 1");
  ASSERT_EQ(result_->toPlainText(), "1");
  {
    const NoticeCatcher catcher;
    inject(QString(5000, 'x'));
    EXPECT_FALSE(catcher.notice().has_value()) << "a notice appeared";
    // The strip gives both lengths: the word execute and its line feed add 8 to the 5,000 typed,
    // and 5,008 is over the 4,071 that fit.
    EXPECT_THAT(strip_text(),
                HasSubstr("the command is 5,000 characters long, and 5,008 with the line "
                          "\"execute\" that the game takes first, but the game's block takes at "
                          "most 4,071; shorten the command"));
  }
  EXPECT_EQ(result_->toPlainText(), "") << "the earlier reply is not this command's";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(frame_->cursor(), toolkit::Cursor::kNormal);
  // Shows that the failure left neither the route nor the window in a state that stops the next
  // command.
  inject("outv 2");
  EXPECT_EQ(result_->toPlainText(), "2");
  EXPECT_EQ(strip_text(), "") << "the next Inject closes the strip";
}

TEST_F(Window, EscapeClosesTheStrip) {
  // The small block serves only to get a message into the strip without waiting for a time limit.
  open({"--block-size", "4096"});
  inject(QString(5000, 'x'));
  ASSERT_NE(strip_text(), "");
  QTest::keyClick(input_, Qt::Key_Escape);
  EXPECT_EQ(strip_text(), "");
}

// The caret goes to the error's place, and the strip says where in words.
TEST_F(Window, AGameErrorPutsTheCaretAtItsPlace) {
  open({});
  inject("outv 1\nfrob 2");
  EXPECT_EQ(input_->textCursor().blockNumber(), 1) << "the caret is on line 2";
  EXPECT_EQ(input_->textCursor().positionInBlock(), 0);
  EXPECT_THAT(strip_text(), HasSubstr("line 2, column 1"));
  EXPECT_EQ(result_->toPlainText(), "Error: unknown command \"frob\" at line 2, column 1");
  EXPECT_EQ(input_->extraSelections().size(), 1) << "its line is marked";
}

// The formats that the highlighter gave the first line, as (start, length,
// colour) for each styled stretch.
std::vector<std::tuple<int, int, QString>> first_line_formats(QPlainTextEdit* editor) {
  std::vector<std::tuple<int, int, QString>> formats;
  // The highlighter's formats are kept in the block's layout and not in the document's own
  // character formats, so they are read from there.
  for (const QTextLayout::FormatRange& range :
       editor->document()->firstBlock().layout()->formats()) {
    formats.emplace_back(range.start, range.length, range.format.foreground().color().name());
  }
  return formats;
}

TEST_F(Window, TheInputPaneColoursCaosByKind) {
  open({});
  QTest::keyClicks(input_, "outs \"hi\" * note");
  // Formats are set on the lines about to be painted.
  QCoreApplication::processEvents();
  const auto formats = first_line_formats(input_);
  // The command word covers 0 to 3, the quoted string 5 to 8 and the comment 10 to 15. The spaces
  // between them have no format, which leaves three stretches.
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(std::get<0>(formats[0]), 0);
  EXPECT_EQ(std::get<1>(formats[0]), 4);
  EXPECT_EQ(std::get<0>(formats[1]), 5);
  EXPECT_EQ(std::get<1>(formats[1]), 4);
  EXPECT_EQ(std::get<0>(formats[2]), 10);
  EXPECT_EQ(std::get<1>(formats[2]), 6);
  // All three pairs are compared, since two unequal neighbours could still leave the first and the
  // last alike.
  EXPECT_NE(std::get<2>(formats[0]), std::get<2>(formats[1]));
  EXPECT_NE(std::get<2>(formats[1]), std::get<2>(formats[2]));
  EXPECT_NE(std::get<2>(formats[0]), std::get<2>(formats[2]));
}

TEST_F(Window, TheWordsOfAPairAreMarkedAtTheCaret) {
  open({});
  input_->setPlainText("doif 1 eq 1\n  outv 1\nendi");
  QTextCursor caret = input_->textCursor();
  // Inside the word doif, so both it and its endi are marked.
  caret.setPosition(2);
  input_->setTextCursor(caret);
  const auto marks = input_->extraSelections();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[0].cursor.selectedText(), "doif");
  EXPECT_EQ(marks[1].cursor.selectedText(), "endi");
  // Now at the start of eq, which belongs to no pair; the earlier marks must go.
  caret.setPosition(7);
  input_->setTextCursor(caret);
  EXPECT_TRUE(input_->extraSelections().isEmpty());
}

// The editor's seam selects a range, clamped to the text, as finding will.
TEST_F(Window, AnEditorSelectsARangeClampedToItsText) {
  open({});
  input_->setPlainText("outv 1\nouts \"a\"");
  toolkit::select_text(frame_->input_pane(), {7, 11});
  EXPECT_EQ(input_->textCursor().selectedText(), "outs");
  toolkit::select_text(frame_->input_pane(), {12, 99});
  EXPECT_EQ(input_->textCursor().selectedText(), "\"a\"");
}

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Adds to the count and passes the event on, so the widget still paints as usual.
    paints += event->type() == QEvent::Paint ? 1 : 0;
    return QObject::eventFilter(watched, event);
  }
};

// Runs `step` once, `after` into the next press of Inject.
void during_the_wait(int after_ms, const std::function<void()>& step) {
  // The time runs from this call, not from the press, so call it just before pressing. The step
  // runs in the event loop that turns while the command waits, which means that any locals it
  // refers to must live until the press returns.
  QTimer::singleShot(after_ms, step);
}

TEST_F(Window, WithoutAnAnswerTheReplyPaneIsEmptyAndTheStripSaysWhy) {
  open({"--silent"});
  const NoticeCatcher catcher;
  inject("outv 1");
  EXPECT_FALSE(catcher.notice().has_value()) << "a notice appeared";
  EXPECT_EQ(strip_text(),
            "no answer from the game within 5 seconds; is it running?\n"
            "The command went to " +
                frame_->route().where() + ".")
      << "the strip says where the command went";
  EXPECT_EQ(result_->toPlainText(), "") << "the block's command is not the game's reply";
}

TEST_F(Window, ThroughTcpShowsTheEnginesReplyAndPointsAtTheWordItNames) {
  const testing::Openc2e engine;
  if (!engine.available()) {
    GTEST_SKIP() << engine.missing();
  }
  open_window();
  frame_->set_route(std::make_unique<route::TcpRoute>(engine.port()));
  inject("outs gnam");
  EXPECT_EQ(result_->toPlainText(), "Creatures Village");

  inject("outv 1\n  outs \"foob\" foob 1");
  EXPECT_EQ(strip_text(),
            "the game reported an error at line 2, column 15 of the command; its "
            "message is in the reply pane");
  EXPECT_EQ(input_->textCursor().position(), 21) << "the caret is at the word the engine named";
  EXPECT_EQ(result_->toPlainText(), "### EXCEPTION: Command not found: cmd foob");
  inject("outv 1");
  EXPECT_EQ(input_->extraSelections().size(), 0) << "the next Inject clears the mark";
}

// Sets two steps to run inside one wait of 1,500 ms. At 300 ms the first presses, types and asks
// for a repaint; at 800 ms the second reads the paint count, well before the answer can come.
TEST_F(Window, KeepsRepaintingAndKeepsWhatIsTypedWhileItWaits) {
  open({"--delay", "1500"});
  // Puts va00 at a known value, so that the number of times the next command runs can be read from
  // it.
  inject("setv va00 0");
  PaintCounter counter;
  result_->viewport()->installEventFilter(&counter);
  int paints_while_waiting = -1;
  bool buttons_taken = true;
  bool editor_taken = false;
  during_the_wait(300, [&] {
    // Paints from before the wait do not count.
    counter.paints = 0;
    // update() only queues a paint, so one will follow only if the event loop keeps turning during
    // the wait.
    result_->viewport()->update();
    inject_->click();  // a second press
    QTest::keyClicks(input_, "* typed");
    QTest::keyClick(input_, Qt::Key_Return, Qt::ControlModifier);  // Inject's keystroke
    // True if even one of the two buttons is still enabled, so the check below covers both.
    buttons_taken = inject_->isEnabled() || about_->isEnabled();
    editor_taken = input_->isEnabled();
  });
  during_the_wait(800, [&] { paints_while_waiting = counter.paints; });
  const auto start = std::chrono::steady_clock::now();
  input_->setPlainText("addv va00 1 outv va00 ");
  // Puts the caret at the end, so that the keys typed during the wait follow the command.
  input_->moveCursor(QTextCursor::End);
  inject_->click();
  // Shows that the click waited for the full delay, and so that both steps ran within it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // The counter is a local object, and the paints after the wait are of no interest.
  result_->viewport()->removeEventFilter(&counter);
  EXPECT_GT(paints_while_waiting, 0) << "the window did not repaint during the wait";
  EXPECT_FALSE(buttons_taken) << "a button took input during the wait";
  EXPECT_TRUE(editor_taken) << "the input pane took no input during the wait";
  EXPECT_EQ(result_->toPlainText(), "1") << "the command as it was when Inject was pressed";
  EXPECT_EQ(input_->toPlainText(), "addv va00 1 outv va00 * typed")
      << "what was typed meanwhile is kept, and Ctrl+Enter neither sent nor broke a line";
  EXPECT_TRUE(input_->isEnabled() && inject_->isEnabled());
  // va00 went from 0 to 1 once. Had the second click or Ctrl+Enter sent the command too, this
  // would read 2.
  inject("outv va00");
  EXPECT_EQ(result_->toPlainText(), "1") << "the second press sent the command again";
}

TEST_F(Window, CtrlEnterInTheInputPaneInjectsAndTheInputPaneHasTheFocus) {
  open({});
  // Focus and keystrokes depend on the window being active, and activation takes effect a little
  // later, hence the wait.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  EXPECT_EQ(window_->focusWidget(), input_);
  input_->setPlainText("outs \"by key\"");
  QTest::keyClick(input_, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(result_->toPlainText(), "by key");
  EXPECT_EQ(input_->toPlainText(), "outs \"by key\"") << "Ctrl+Enter added a line";
}

// The README's mod, installed by its keystroke and removed from the menu,
// with the game asked between.
TEST_F(Window, InstallCosAndRemoveTheReadmesModAgainstTheStandIn) {
  open({});
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  const QString mod =
      "* My mod\nscrp 2 8 53200 12\n  outs \"hello from my event script\"\nendm\n"
      "setv game \"mymod\" 1\nouts \"installed\"\nrscr\ndelg \"mymod\"\n"
      "scrx 2 8 53200 12\nouts \"removed\"\n";
  input_->setPlainText(mod);
  QTest::keyClick(input_, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(result_->toPlainText(), "installed\n");
  EXPECT_EQ(strip_text(),
            "Installed: the game took the event script 2 8 53200 12 and the install script; "
            "the log lists them.");
  EXPECT_EQ(input_->toPlainText(), mod) << "the keystroke changed the text";
  inject("outv sorq 2 8 53200 12");
  EXPECT_EQ(result_->toPlainText(), "1");

  input_->setPlainText(mod);
  auto* remove = window_->findChild<QAction*>("Remove: Run the Removal Script");
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  EXPECT_EQ(result_->toPlainText(), "removed\n");
  EXPECT_EQ(strip_text(), "Removed: the game ran the removal script.");
  inject("outv sorq 2 8 53200 12");
  EXPECT_EQ(result_->toPlainText(), "0");
  auto* status = window_->findChild<QLabel*>("status-line");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->text().startsWith("Game: Creatures Adventures  |  To: "))
      << status->text().toStdString();
  EXPECT_TRUE(status->text().contains("|  Last: answered in ")) << status->text().toStdString();
}

// As `quorlin mymod.cos` against the real engine: Install .cos, then
// sorq; Remove, then sorq.
TEST_F(Window, InstallsAndRemovesTheModOfAFileAgainstOpenc2e) {
  const testing::Openc2e engine;
  if (!engine.available()) {
    GTEST_SKIP() << engine.missing();
  }
  open_window();
  frame_->set_route(std::make_unique<route::TcpRoute>(engine.port()));
  const std::string mod = folder() + "/mymod.cos";
  std::ofstream(mod, std::ios::binary)
      << "* My mod\r\nscrp 2 8 53200 12\r\n  outs \"hello from my event script\"\r\nendm\r\n"
         "setv game \"mymod\" 1\r\nouts \"installed\"\r\nrscr\r\ndelg \"mymod\"\r\n"
         "scrx 2 8 53200 12\r\nouts \"removed\"\r\n";
  open_at_start(*frame_, mod);
  EXPECT_TRUE(status_text().startsWith("File: mymod.cos  |  Game: "))
      << status_text().toStdString();
  choose("Install .cos");
  EXPECT_EQ(strip_text(),
            "Installed: the game took the event script 2 8 53200 12 and the install script; "
            "the log lists them.");
  const QString text = input_->toPlainText();
  inject("outv sorq 2 8 53200 12");
  EXPECT_EQ(result_->toPlainText(), "1");
  input_->setPlainText(text);
  choose("Remove: Run the Removal Script");
  EXPECT_EQ(strip_text(), "Removed: the game ran the removal script.");
  inject("outv sorq 2 8 53200 12");
  EXPECT_EQ(result_->toPlainText(), "0");
  EXPECT_TRUE(engine.alive());
}

TEST_F(Window, OpensAndSavesThroughTheDialogsKeepingCrLfAnd8BitBytes) {
  open({});
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  const std::string file = folder() + "/mod.cos";
  std::ofstream(file, std::ios::binary) << "outs \"caf\xE9\"\r\nendm\r\n";
  {
    // The block limits how long the answer object lives, so its watchdog cannot reach a dialog
    // opened later in the test.
    const ModalAnswer<QFileDialog> answer(
        [&file](QFileDialog& dialog) { type_file_name(dialog, file); });
    choose("Open...");
    EXPECT_EQ(answer.seen(), "Open");
  }
  // The CR LF pairs show as single line feeds, and the byte E9 as one character.
  EXPECT_EQ(input_->toPlainText(), QString::fromUtf8("outs \"caf\u00e9\"\nendm\n"));
  EXPECT_TRUE(status_text().startsWith("File: mod.cos  |  ")) << status_text().toStdString();
  input_->moveCursor(QTextCursor::End);
  input_->insertPlainText(QString::fromLatin1("* \xFF"));  // as a paste
  EXPECT_TRUE(status_text().startsWith("File: mod.cos*  |  ")) << status_text().toStdString();
  // The dialog had the keyboard; the window takes it back.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  QTest::keyClick(input_, Qt::Key_S, Qt::ControlModifier);
  // The old lines get their CR LF back, and both E9 and FF are written as single bytes. The added
  // last line has no line end, and saving adds none.
  EXPECT_EQ(bytes_of(file), "outs \"caf\xE9\"\r\nendm\r\n* \xFF");
  EXPECT_TRUE(status_text().startsWith("File: mod.cos  |  ")) << status_text().toStdString();

  // A new text has no file to begin the dialog at: the name typed is all.
  choose("New");
  EXPECT_EQ(input_->toPlainText(), "");
  QTest::keyClicks(input_, "outv 1");
  const std::string copy = folder() + "/new.cos";
  {
    const ModalAnswer<QFileDialog> answer(
        [&copy](QFileDialog& dialog) { type_file_name(dialog, copy); });
    choose("Save As...");
    EXPECT_EQ(answer.seen(), "Save As");
  }
  EXPECT_EQ(bytes_of(copy), "outv 1") << strip_text();
  EXPECT_TRUE(status_text().startsWith("File: new.cos  |  ")) << status_text().toStdString();
  // The number in front is the place in the list: new.cos was saved last and is first, which moves
  // mod.cos to 2.
  EXPECT_NE(shown_action(QString::fromStdString("2 " + file)), nullptr)
      << "the File menu lists the files, the one saved last first";
}

// The console sends a line of its own, whatever the file holds, and keeps
// its lines to walk; the log keeps every reply of the session.
TEST_F(Window, TheConsoleRunsALineAndLeavesTheFileAndTheLogKeepsEachReply) {
  open({});
  const std::string mod = folder() + "/mymod.cos";
  std::ofstream(mod, std::ios::binary) << "outs \"one\"\nouts \"two\"\n";
  open_at_start(*frame_, mod);
  auto* panel = window_->findChild<QWidget*>("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isVisible()) << "hidden until asked for";
  choose("Console and Log");
  EXPECT_TRUE(panel->isVisible());
  auto* console = panel->findChild<QLineEdit*>("line-entry");
  auto* log = panel->findChild<QPlainTextEdit*>("rich-text-editor");
  ASSERT_TRUE(console != nullptr && log != nullptr);

  QTest::keyClicks(console, "outv 7");
  QTest::keyClick(console, Qt::Key_Return);
  EXPECT_EQ(result_->toPlainText(), "7");
  EXPECT_EQ(input_->toPlainText(), "outs \"one\"\nouts \"two\"\n");
  EXPECT_FALSE(frame_->frame_manager().modified(frame_->input_pane()));
  EXPECT_EQ(console->text(), "") << "the line is taken out of the entry";
  QTest::keyClick(console, Qt::Key_Up);
  EXPECT_EQ(console->text(), "outv 7");

  console->setText("outs \"second\"");
  QTest::keyClick(console, Qt::Key_Return);
  EXPECT_EQ(result_->toPlainText(), "second");
  const std::string logged = log->toPlainText().toStdString();
  EXPECT_THAT(logged, HasSubstr("] outv 7\n"));
  EXPECT_THAT(logged, HasSubstr("answered in"));
  EXPECT_THAT(logged, HasSubstr("\n7\n"));
  EXPECT_THAT(logged, HasSubstr("\nsecond"));
  EXPECT_EQ(bytes_of(mod), "outs \"one\"\nouts \"two\"\n");
}

TEST_F(Window, InjectLineAndInjectSelectionSendOnlyThat) {
  open({});
  input_->setPlainText("outs \"one\"\nouts \"two\"");
  QTextCursor caret = input_->textCursor();
  caret.setPosition(13);
  input_->setTextCursor(caret);
  choose("Inject Line");
  EXPECT_EQ(result_->toPlainText(), "two");
  caret.setPosition(0);
  caret.setPosition(10, QTextCursor::KeepAnchor);
  input_->setTextCursor(caret);
  choose("Inject Selection");
  EXPECT_EQ(result_->toPlainText(), "one");

  // A game's error in the line is placed in the pane, at the line.
  input_->setPlainText("outs \"one\"\nbogus 1");
  caret.setPosition(12);
  input_->setTextCursor(caret);
  choose("Inject Line");
  EXPECT_EQ(input_->textCursor().blockNumber(), 1) << strip_text();
  EXPECT_EQ(input_->extraSelections().size(), 1);
  QTest::keyClicks(input_, "x");
  EXPECT_EQ(input_->extraSelections().size(), 0) << "the mark goes with the text it was for";
}

// The strip takes room from the input pane when it shows; the error's line
// stays in view all the same.
TEST_F(Window, AnErrorsLineStaysInViewWhenTheStripAppears) {
  open({});
  std::string text;
  for (int line = 1; line < 40; ++line) {
    text += "outv " + std::to_string(line) + "\n";
  }
  text += "bogus 1\n";
  input_->setPlainText(QString::fromStdString(text));
  inject_->click();
  ASSERT_FALSE(strip_text().empty());
  EXPECT_EQ(input_->textCursor().blockNumber(), 39) << strip_text();
  EXPECT_TRUE(input_->viewport()->rect().contains(input_->cursorRect()))
      << "the caret at the error's line is in view";
}

TEST_F(Window, PlainInjectOfEventScriptsPointsAtInstallCos) {
  open({});
  inject("outv 1\nscrp 2 8 53200 12\n  outv 2\nendm\n");
  EXPECT_THAT(strip_text(), HasSubstr("choose Run > Install .cos (Ctrl+Shift+Enter)"));
}

TEST_F(Window, GoToLineAndFindPutTheCaretThere) {
  open({});
  input_->setPlainText("* 1\n* 2\n* 3\n* 4\n* 5\nendm scrx\n* 7\n");
  {
    const ModalAnswer<QInputDialog> answer([](QInputDialog& dialog) {
      dialog.setTextValue("6");
      dialog.accept();
    });
    choose("Go to Line...");
  }
  EXPECT_EQ(input_->textCursor().position(), 20);
  EXPECT_EQ(input_->textCursor().blockNumber(), 5);
  input_->moveCursor(QTextCursor::Start);
  {
    const ModalAnswer<QInputDialog> answer([](QInputDialog& dialog) {
      dialog.setTextValue("SCRX");
      dialog.accept();
    });
    choose("Find...");
  }
  EXPECT_EQ(input_->textCursor().position(), 25) << "the caret at the word found";
  EXPECT_EQ(input_->textCursor().selectedText(), "scrx");
  {
    const ModalAnswer<QInputDialog> answer([](QInputDialog& dialog) {
      dialog.setTextValue("99");
      dialog.accept();
    });
    choose("Go to Line...");
  }
  EXPECT_EQ(strip_text(), "there is no line 99; the text has 8 lines");
}

TEST_F(Window, TheEditorKeysItsLinesIndentationAndComments) {
  open({});
  EXPECT_EQ(input_->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(QFontInfo(input_->font()).fixedPitch());
  auto* gutter = input_->findChild<QWidget*>("gutter");
  ASSERT_NE(gutter, nullptr);
  EXPECT_GT(gutter->width(), 0);
  input_->setPlainText("doif 1 = 1\n  outv 1");
  input_->moveCursor(QTextCursor::End);
  QTest::keyClick(input_, Qt::Key_Return);
  QTest::keyClicks(input_, "outv 2");
  EXPECT_EQ(input_->toPlainText(), "doif 1 = 1\n  outv 1\n  outv 2") << "Enter keeps the indent";
  QTextCursor all = input_->textCursor();
  all.select(QTextCursor::Document);
  input_->setTextCursor(all);
  choose("Toggle Comment");
  EXPECT_EQ(input_->toPlainText(), "* doif 1 = 1\n  * outv 1\n  * outv 2");
  choose("Toggle Comment");
  EXPECT_EQ(input_->toPlainText(), "doif 1 = 1\n  outv 1\n  outv 2");
  const qreal size = input_->font().pointSizeF();
  choose("Zoom In");
  EXPECT_GT(input_->font().pointSizeF(), size);
  choose("Actual Size");
  EXPECT_EQ(input_->font().pointSizeF(), size);
  input_->document()->undo();
  EXPECT_EQ(input_->toPlainText(), "* doif 1 = 1\n  * outv 1\n  * outv 2")
      << "one step takes back one toggle";
}

// The shape the user leaves is the one the next window opens in.
TEST_F(Window, AResizedWindowOpensAtThatSizeTheNextTime) {
  open({});
  const std::string kept = folder() + "/window";
  frame_->keep_shape_in(kept, std::nullopt);
  window_->resize(900, 700);
  window_->close();
  window_ = nullptr;
  const ShapeRead read = read_window_shape(kept);
  ASSERT_TRUE(read.kept.has_value()) << read.notice;
  EXPECT_EQ(read.kept->shape.width, 900);
  EXPECT_EQ(read.kept->shape.height, 700);

  toolkit::FrameOptions options;
  options.shape = read.kept->shape;
  frame_ = std::make_unique<QuorlinFrame>(options);
  toolkit::show_frame(*frame_);
  window_ = dynamic_cast<toolkit::QtFrameManager&>(frame_->frame_manager()).window_of(*frame_);
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(window_->size(), QSize(900, 700));
}

TEST_F(Window, TwoHundredEventScriptsInstallWithAShortSummary) {
  open({});
  std::string mod;
  for (int k = 1; k <= 200; ++k) {
    mod += "scrp 2 8 " + std::to_string(53200 + k) + " 1\n  outv " + std::to_string(k) + "\nendm\n";
  }
  input_->setPlainText(QString::fromStdString(mod));
  choose("Install .cos");
  EXPECT_EQ(strip_text(), "Installed: the game took 200 event scripts; the log lists them.");
  for (auto* label : window_->findChildren<QLabel*>()) {
    EXPECT_LE(label->text().size(), 400) << label->objectName().toStdString();
  }
  EXPECT_LE(result_->toPlainText().size(), 400);
  auto* log = window_->findChild<QWidget*>("panel")->findChild<QPlainTextEdit*>();
  EXPECT_TRUE(log->toPlainText().contains("took the event script 2 8 53400 1"));
}

TEST_F(Window, AFileDroppedOnTheInputPaneOpensInIt) {
  open({});
  const std::string file = folder() + "/dropped.cos";
  std::ofstream(file, std::ios::binary) << "outv 7\n";
  // The events hold only a pointer to this, so it has to outlive both of them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  // Events are sent to the viewport, where a scrolling text pane gets its drags. A drop is
  // delivered only after the enter was accepted, so the test keeps that order.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(input_->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(input_->viewport(), &drop);
  // Runs whatever the drop left in the event queue before the text is read.
  QApplication::processEvents();
  EXPECT_EQ(input_->toPlainText(), "outv 7\n") << "not the file's name pasted as text";
  EXPECT_TRUE(status_text().startsWith("File: dropped.cos  |  ")) << status_text().toStdString();
}

TEST_F(Window, ClosingOverUnsavedTextAsksAndCancelKeepsTheWindow) {
  open({});
  QTest::keyClicks(input_, "outs 1");
  {
    const ModalAnswer<QMessageBox> answer([](QMessageBox& box) {
      QStringList labels;
      for (QAbstractButton* button : box.buttons()) {
        labels << button->text().remove('&');
      }
      labels.sort();
      EXPECT_EQ(labels.join(","), "Cancel,Don't Save,Save") << "the desktop's words";
      box.findChild<QPushButton*>("cancel")->click();
    });
    window_->close();
    EXPECT_EQ(answer.seen(), "Unsaved text");
  }
  EXPECT_TRUE(window_->isVisible()) << "Cancel kept the window";
  {
    const ModalAnswer<QMessageBox> answer(
        [](QMessageBox& box) { box.findChild<QPushButton*>("dont-save")->click(); });
    window_->close();
  }
  EXPECT_FALSE(window_->isVisible()) << "Don't Save let the text go";
  window_ = nullptr;
}

TEST_F(Window, CtrlUpAndCtrlDownWalkTheCommandsInjected) {
  open({});
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  inject("outv 1");
  inject("outv 2");
  input_->setPlainText("draft");
  input_->setFocus();
  QTest::keyClick(input_, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(input_->toPlainText(), "outv 2");
  QTest::keyClick(input_, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(input_->toPlainText(), "outv 1");
  QTest::keyClick(input_, Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(input_, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(input_->toPlainText(), "draft");
  EXPECT_EQ(input_->textCursor().position(), 5) << "the caret stands at the text's end";
  QTest::keyClick(input_, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(input_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(input_->toPlainText(), "draft") << "Ctrl+Z takes the walk's step back";
}

// The history never takes an open file's place.
TEST_F(Window, WalkingTheHistoryLeavesAnOpenFileAsItIs) {
  open({});
  inject("outv 1");
  const std::string file = folder() + "/mod.cos";
  const std::string mod = "scrp 2 8 53200 1\n  outs \"mine\"\nendm\n";
  std::ofstream(file, std::ios::binary) << mod;
  {
    const ModalAnswer<QFileDialog> answer(
        [&file](QFileDialog& dialog) { type_file_name(dialog, file); });
    choose("Open...");
  }
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  input_->setFocus();
  QTest::keyClick(input_, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(input_, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(input_->toPlainText().toStdString(), mod);
  EXPECT_THAT(strip_text(), HasSubstr(file + " is left as it is"));
  QTest::keyClick(input_, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(bytes_of(file), mod);
}

TEST_F(Window, TheGameMenuReachesAnotherGame) {
  open({"--game", "Creatures 3"});
  inject("outv 3");
  EXPECT_EQ(result_->toPlainText(), "") << "the window began with Creatures Adventures";
  auto* other = window_->findChild<QAction*>("Creatures 3");
  ASSERT_NE(other, nullptr);
  other->trigger();
  inject("outv 3");
  EXPECT_EQ(result_->toPlainText(), "3");
  auto* status = window_->findChild<QLabel*>("status-line");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->text().startsWith("Game: Creatures 3  |  To: "))
      << status->text().toStdString();
}

TEST_F(Window, EscapeDuringAWaitEndsItAtOnceAndTheStripSaysSo) {
  open({"--delay", "4000"});
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  during_the_wait(300, [&] { QTest::keyClick(window_, Qt::Key_Escape); });
  inject("outv 1");
  // Ended before the answer, which comes 4 s late: the reply would be "1".
  EXPECT_EQ(strip_text(), report::kCancelled);
  EXPECT_EQ(result_->toPlainText(), "");
  EXPECT_TRUE(window_->isVisible()) << "Escape ends the wait, not the window";
}

TEST_F(Window, OtherAsksForTheGameAndReachesIt) {
  open({"--game", "My Game"});
  // The question runs its own event loop, in which this timer fires. It must be started before the
  // trigger, which returns only after the question is closed.
  QTimer::singleShot(100, [] {
    auto* question = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(question, nullptr) << "no question was asked";
    question->setTextValue("My Game");
    question->accept();
  });
  auto* other = window_->findChild<QAction*>("Other...");
  ASSERT_NE(other, nullptr);
  other->trigger();
  inject("outv 9");
  EXPECT_EQ(result_->toPlainText(), "9");
  EXPECT_EQ(frame_->game(), "My Game");
}

TEST_F(Window, CtrlQClosesTheWindow) {
  open({});
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  QTest::keyClick(input_, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window_->isVisible());
}

// The window goes away while its own click handler is still waiting for the game, so the click has
// to return cleanly to a window that is no longer shown.
TEST_F(Window, ClosingItDuringAWaitEndsTheExchangeAtOnceAndLeavesNothing) {
  open({"--delay", "3000"});
  during_the_wait(200, [&] { window_->close(); });
  const auto start = std::chrono::steady_clock::now();
  inject("outv 1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_FALSE(window_->isVisible());
  window_ = nullptr;
}

TEST_F(Window, ClosingItDuringALongSendToTheEngineRunsNothingOfItAndTheEngineLives) {
  const testing::Openc2e engine;
  if (!engine.available()) {
    GTEST_SKIP() << engine.missing();
  }
  open_window();
  frame_->set_route(std::make_unique<route::TcpRoute>(engine.port()));
  std::string command = "setv game \"cut\" 77\n";
  while (command.size() < 300'000) {
    command += "* a line that the engine reads and skips, as every comment\n";
  }
  during_the_wait(500, [&] { window_->close(); });
  inject(QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size())));
  window_ = nullptr;
  // openc2e ended within seconds of a reset, so look for longer than that.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  EXPECT_TRUE(engine.alive());
  route::TcpRoute route(engine.port());
  const link::ExchangeResult after =
      route.exchange("outv 9 outv game \"cut\"", link::kWaitLimit, nullptr);
  EXPECT_EQ(after.reply, "90") << "the engine answers, and ran nothing of the cut command";
}

// The window killed as only the system can, at moments of a long send:
// the engine runs all of the command or none of it, and answers.
TEST(WindowKilled, MidSendLeavesTheEngineACommandWholeOrNone) {
  const testing::Openc2e engine;
  if (!engine.available()) {
    GTEST_SKIP() << engine.missing();
  }
  const std::string file = testing::temporary_path("caos");
  std::ofstream(file, std::ios::binary) << testing::cut_command();
  route::TcpRoute route(engine.port());
  for (const int after_ms : {100, 400, 800, 1200, 1800}) {
    SCOPED_TRACE(after_ms);
    ASSERT_TRUE(route.exchange(testing::kNeitherRan, link::kWaitLimit, nullptr).answered());
    testing::Background window({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", QUORLIN_WINDOW_DRIVER,
                                std::to_string(engine.port()), file});
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    window.stop(SIGKILL);
    const link::ExchangeResult after =
        route.exchange(testing::kRanAndEnd, link::kWaitLimit, nullptr);
    EXPECT_THAT(after.reply, ::testing::AnyOf("900", "911"));
    EXPECT_TRUE(engine.alive());
  }
  std::remove(file.c_str());
}

// With QUORLIN_WINE_PREFIX set, through quorlin-bridge.exe to a stand-in
// serving in that prefix, as `quorlin --wine PREFIX` does; otherwise
// through the bridge built for Linux, to a stand-in of our own.
TEST_F(Window, InjectGoesThroughTheBridgeAndANewOneAfterTheLastEnded) {
  const char* prefix = std::getenv("QUORLIN_WINE_PREFIX");
  if (prefix != nullptr) {
    open_window();
    frame_->set_route(route::route_to_game({route::Way::kWine, std::string(prefix), std::nullopt}));
  } else {
    open({});
    frame_->set_route(std::make_unique<route::WineRoute>(
        bridge::BridgeCommand{{QUORLIN_BRIDGE_PATH}, {}, "the test's bridge"}));
  }
  auto& route = dynamic_cast<route::WineRoute&>(frame_->route());
  const NoticeCatcher catcher;
  inject(QString::fromUtf8("outs \"caf\u00e9\""));
  EXPECT_EQ(result_->toPlainText(), QString::fromUtf8("caf\u00e9"));
  const pid_t first = route.bridge_pid();
  ASSERT_GT(first, 0);
  inject("outv 2");
  EXPECT_EQ(result_->toPlainText(), "2");
  EXPECT_EQ(route.bridge_pid(), first) << "the window keeps its bridge";
  ::kill(first, SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  inject("outv 3");
  EXPECT_EQ(result_->toPlainText(), "3") << strip_text();
  EXPECT_NE(route.bridge_pid(), first);
  EXPECT_FALSE(catcher.notice().has_value()) << catcher.notice()->text.toStdString();
}

}  // namespace
}  // namespace quorlin::app

int main(int argc, char** argv) {
  // The last argument, 0, keeps a platform that is already set in the environment, so the tests
  // can also be watched on a screen. It has to come before the Platform is made, because Qt reads
  // the variable when the application starts.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  // Made after GoogleTest has taken its own options out of argv, and alive until the last test has
  // run.
  const quorlin::toolkit::Platform platform(argc, argv);
  return RUN_ALL_TESTS();
}
