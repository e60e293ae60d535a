#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "bridge/stdio.h"

namespace quorlin::bridge {

void use_binary_stdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

std::size_t read_some(char* buffer, std::size_t size) {
  DWORD got = 0;
  // A pipe whose writer has gone reads as an error, which ends the input too.
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(size), &got, nullptr)) {
    return 0;
  }
  return got;
}

}  // namespace quorlin::bridge
