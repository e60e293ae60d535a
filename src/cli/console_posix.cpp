/*
 * Answers the platform questions of the command-line tool on Linux with POSIX calls: words as
 * UTF-8, files, terminal checks, reply output and interrupts. An interrupt travels through two
 * statics: the handler notes the signal's number and raises the caller's flag, and the exit status
 * is worked out later from that number. The caller's flag must therefore outlive the handlers,
 * which stay installed.
 */
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "cli/console.h"
#include "cli/text.h"

namespace quorlin::cli {
namespace {

// A signal handler can reach nothing but statics.
std::atomic<bool>* cancel_flag = nullptr;
// Zero until a signal has come, so interrupted_exit_code() means something only after the flag was
// raised.
std::atomic<int> signal_seen{0};

// The number is stored before the flag, so code that sees the flag raised also finds the number.
// Lock-free stores are among the few things a signal handler may do.
void on_signal(int number) {
  signal_seen.store(number);
  if (cancel_flag != nullptr) {
    cancel_flag->store(true);
  }
}

// A word in another encoding than UTF-8, turned into UTF-8; as it was when
// it cannot be.
std::string utf8_from_locale(const std::string& word, const char* codeset) {
  iconv_t converter = iconv_open("UTF-8", codeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return word;
  }
  std::string in = word;
  // Four bytes of room per input byte, and four more: a word of 3 bytes gets 16. Should the result
  // still not fit, iconv fails and the word comes back unchanged.
  std::string out(word.size() * 4 + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) {
    return word;
  }
  // iconv lowered out_left by what it wrote, so the difference is the length of the result.
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

const bool kWordsAreBytes = true;
const bool kSlashQuestionIsHelp = false;
const char* const kInterruptedExits =
    "  130  interrupted by Ctrl+C (143 for SIGTERM, 129 for SIGHUP); every\n"
    "       shared object is released\n";
const char* const kExamples =
    "  quorlin-inject 'outs \"hello\"'\n"
    "  echo 'setv va00 6 mulv va00 7 outv va00' | quorlin-inject\n";

void use_binary_streams() {}

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::vector<std::string> command_line_words(int argc, char** argv) {
  // ASCII reads the same in every locale, and loading the locale costs a
  // script that calls us per command a tenth of our start.
  bool ascii = true;
  for (int i = 1; i < argc && ascii; ++i) {
    for (const char* c = argv[i]; *c != '\0' && ascii; ++c) {
      ascii = static_cast<unsigned char>(*c) < 0x80;
    }
  }
  if (ascii) {
    // argc may be 0, and the std::min then keeps the range from beginning past its end.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
  }
  // Until this call the program runs in the "C" locale, and nl_langinfo would not name the user's
  // encoding.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const bool as_given = std::strcmp(codeset, "UTF-8") == 0 ||
                        std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
                        std::strcmp(codeset, "ASCII") == 0;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    words.push_back(as_given ? std::string(argv[i]) : utf8_from_locale(argv[i], codeset));
  }
  return words;
}

std::FILE* open_for_reading(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

bool write_reply(std::string_view game_text, bool as_bytes, ReplyEnd end) {
  return write_reply_to(stdout, game_text, as_bytes, end);
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void show_in_place(std::string_view utf8_text) {
  // Home, then clear to the end of the screen.
  std::fputs("\x1b[H\x1b[J", stdout);
  std::fwrite(utf8_text.data(), 1, utf8_text.size(), stdout);
  std::fflush(stdout);
}

void cancel_on_interrupt(std::atomic<bool>& cancel) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
  cancel_flag = &cancel;
  // sa_flags stays zero, without SA_RESTART, so a blocking read or wait that a signal breaks into
  // can fail with EINTR instead of resuming.
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(number, &action, nullptr);
  }
}

int interrupted_exit_code() { return 128 + signal_seen.load(); }

}  // namespace quorlin::cli
