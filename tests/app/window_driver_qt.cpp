// The Linux window as its own process, for tests that end it as only the
// system can (kill -9): it opens, takes the command in FILE into its input
// pane, presses Inject to send it over TCP to PORT, and runs on until it is
// ended. "pressed" on standard output says that the send has begun.
//   quorlin_window_driver PORT FILE

#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/commands.h"
#include "app/quorlin_frame.h"
#include "route/tcp_route.h"
#include "toolkit/commands.h"
#include "toolkit/platform.h"

int main(int argc, char** argv) {
  using namespace quorlin;
  if (argc != 3) {
    std::fputs("usage: quorlin_window_driver PORT FILE\n", stderr);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  int qt_argc = 1;
  const toolkit::Platform platform(qt_argc, argv);
  app::QuorlinFrame frame;
  frame.set_route(std::make_unique<route::TcpRoute>(port));
  toolkit::show_frame(frame);
  toolkit::set_gadget_value(text.str(), frame.input_pane());
  QTimer::singleShot(0, [&frame] {
    std::puts("pressed");
    std::fflush(stdout);
    app::on_inject(frame.inject_pane());
  });
  frame.frame_manager().run(frame);
  return 0;
}
