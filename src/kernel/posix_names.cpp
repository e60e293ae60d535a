/*
 * Builds the same file name in every program from an object's kind, owner and name. Each byte
 * outside the kept set, '%' itself included, becomes three characters, so two names never share a
 * file and no '/' gets into one: the event "a/b" of uid 1000 gives quorlin-1000-evt-a%2Fb.
 */
#include "kernel/posix_names.h"

#include "base/quoted.h"
#include "kernel/kernel.h"

namespace quorlin::kernel {
namespace {

constexpr std::size_t kMaxFileName = 255;

bool kept_as_is(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::string object_file_name(ObjectKind kind, std::string_view name, unsigned uid) {
  if (name.empty()) {
    throw KernelError("a shared object needs a name; an empty name was given");
  }
  // Indexed by the value of ObjectKind, so the order here must follow the enumerators.
  static constexpr const char* kKinds[] = {"-mem-", "-evt-", "-turn-", "-note-"};
  std::string file = "quorlin-" + std::to_string(uid) + kKinds[static_cast<int>(kind)];
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : name) {
    // A plain char may be negative, and its shifted value would then index before kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (kept_as_is(c)) {
      file += ch;
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 0xF];
    }
  }
  if (file.size() > kMaxFileName) {
    throw KernelError(
        "the shared object name \"" + base::quoted_safely(name) + "\" (" +
        std::to_string(name.size()) + " bytes) is too long: its file's name would be " +
        std::to_string(file.size()) + " bytes, and a file's name takes at most " +
        std::to_string(kMaxFileName) +
        "; use a shorter name (a letter, a digit, '.', '_' or '-' takes one byte of the file's "
        "name, any other byte three, and a character beyond ASCII two to four bytes)");
  }
  return file;
}

}  // namespace quorlin::kernel
