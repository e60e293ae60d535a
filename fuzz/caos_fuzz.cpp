// The stand-in's CAOS evaluator over any request: it must answer, never
// crash, and keep its variables usable for the next request.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "standin/caos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quorlin::standin::CaosMachine machine;
  const std::string request(reinterpret_cast<const char*>(data), size);
  const std::string reply = machine.evaluate(request);
  // Every error names where it is (outs may print anything, "Error:" too).
  if (request.find("outs") == std::string::npos && reply.rfind("Error: ", 0) == 0 &&
      reply.find(" at line ") == std::string::npos) {
    std::abort();
  }
  if (machine.evaluate("outv va00").empty()) {
    std::abort();
  }
  return 0;
}
