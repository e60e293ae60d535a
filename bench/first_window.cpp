// quorlin's own start-up path up to its first shown window, then out: what
// the start-up benchmark times and weighs.

#include <QCoreApplication>
#include <QTimer>

#include "app/quorlin_frame.h"
#include "toolkit/frame.h"
#include "toolkit/platform.h"

int main(int argc, char** argv) {
  const quorlin::toolkit::Platform platform(argc, argv);
  quorlin::app::QuorlinFrame frame;
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  quorlin::toolkit::start_frame(frame);
  return 0;
}
