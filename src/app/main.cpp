// quorlin: the window in which a player sends CAOS to the game.

#include "app/quorlin_frame.h"
#include "toolkit/platform.h"

namespace quorlin::app {

// One main window, run until the user closes it.
void main() {
  QuorlinFrame frame;
  toolkit::start_frame(frame);
}

}  // namespace quorlin::app

int main(int argc, char** argv) {
  const quorlin::toolkit::Platform platform(argc, argv);
  quorlin::app::main();
  return 0;
}
