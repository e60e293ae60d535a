// The exchange over the real POSIX kernel, against a responder process that
// plays the game's side with the same kernel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kernel/kernel.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/scoped.h"
#include "kernel/system.h"
#include "link/codec.h"
#include "link/exchange.h"
#include "support/test_process.h"

namespace quorlin::link {
namespace {

using kernel::EventMode;
using kernel::ScopedHandle;
using kernel::ScopedView;
using kernel::WaitOutcome;
using std::chrono::milliseconds;

// Each instance draws its own three names, so one test's objects cannot be taken for another's.
struct Names {
  std::string block = testing::unique_name("block");
  std::string request = testing::unique_name("request");
  std::string result = testing::unique_name("result");
  GameNames view() const { return GameNames{block, request, result, {}}; }
};

// Answers one request with "echo:" and the request.
int respond_once(const Names& names) {
  kernel::Kernel& k = kernel::system_kernel();
  const ScopedHandle mapping(k, k.create_mapping(names.block, kBlockSize));
  const ScopedView view(k, k.map_view(mapping.get()));
  const ScopedHandle request(k, k.create_event(names.request, EventMode::kAutoReset));
  const ScopedHandle result(k, k.create_event(names.result, EventMode::kAutoReset));
  // The limit lets the process end by itself with code 1 when no request comes.
  if (k.wait(request.get(), milliseconds(10'000)) != WaitOutcome::kSignalled) {
    return 1;
  }
  // read_reply hands back a string before write_request starts, so the request can be overwritten
  // in place. The reply has to be complete before the result event is set, because that event
  // sends the other side to read it.
  write_request(view.get(), "echo:" + read_reply(view.get()));
  k.set_event(result.get());
  return 0;
}

TEST(EndToEnd, ExchangeWithAResponderProcess) {
  const Names names;
  testing::Child responder([&] { return respond_once(names); });
  // The exchange announces its request with a pulse, which is lost when nobody waits, so the
  // responder must be blocked first.
  ASSERT_TRUE(responder.wait_until_blocked(milliseconds(5000)));
  const std::string command = "outs \"\xE9t\xE9\"";
  const ExchangeResult result = exchange(kernel::system(), names.view(), command);
  EXPECT_TRUE(result.answered());
  EXPECT_EQ(result.reply, "echo:" + command);
  EXPECT_EQ(responder.join(), 0);
  // Checked after the join, when both processes have closed their handles; an object still open on
  // either side would keep its file.
  EXPECT_TRUE(testing::objects_left(testing::encoded(names.block)).empty());
  EXPECT_TRUE(testing::objects_left(testing::encoded(names.request)).empty());
}

TEST(EndToEnd, WithNoGameTheWaitRunsOutAndNothingIsLeft) {
  const Names names;
  const auto start = std::chrono::steady_clock::now();
  const ExchangeResult result =
      exchange(kernel::system(), names.view(), "outv 1", milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  // With no game, the block still holds the request, and that is what comes back as the reply. The
  // outcome, not the text, tells the two apart.
  EXPECT_EQ(result.reply, "outv 1");
  EXPECT_GE(took, milliseconds(300));
  for (const std::string& name : {names.block, names.request, names.result}) {
    EXPECT_TRUE(testing::objects_left(testing::encoded(name)).empty()) << name;
  }
}

TEST(EndToEnd, BoundsHoldForABlockTheGameMadeSmaller) {
  const Names names;
  kernel::Kernel& k = kernel::system_kernel();
  // Made before the exchange, which therefore opens this block of 64 and not one of its usual
  // size. 64 less 24 header bytes and the final 0 leaves 39 characters, so 40 are refused and 39
  // fit.
  const ScopedHandle game_block(k, k.create_mapping(names.block, 64));
  EXPECT_THROW(exchange(kernel::system(), names.view(), std::string(40, 'x'), milliseconds(10)),
               CommandTooLong);
  const ExchangeResult fits =
      exchange(kernel::system(), names.view(), std::string(39, 'y'), milliseconds(10));
  EXPECT_EQ(fits.reply, std::string(39, 'y'));
  // Taking the note both proves that it was kept and removes it, so the test leaves none behind.
  EXPECT_TRUE(kernel::system_notes().take_note(late_answer_note(names.view())))
      << "a game was there and did not answer, so its answer may still come";
}

// A broken game side that shrinks the block before it answers: the
// exchange says so instead of dying of SIGBUS or passing on zeros.
TEST(EndToEnd, ABlockCutShortBeforeTheReplyIsAnError) {
  const Names names;
  testing::Child responder([&] {
    kernel::Kernel& k = kernel::system_kernel();
    const ScopedHandle mapping(k, k.create_mapping(names.block, kBlockSize));
    const ScopedHandle request(k, k.create_event(names.request, EventMode::kAutoReset));
    const ScopedHandle result(k, k.create_event(names.result, EventMode::kAutoReset));
    if (k.wait(request.get(), milliseconds(10'000)) != WaitOutcome::kSignalled) {
      return 1;
    }
    const std::string path = kernel::object_path(
        kernel::object_file_name(kernel::ObjectKind::kMapping, names.block, geteuid()));
    // The mapping keeps its length in memory while the file under it has none, so touching its
    // pages would now raise SIGBUS.
    if (truncate(path.c_str(), 0) != 0) {
      return 2;
    }
    // Set after the cut, so the exchange wakes up to a block that is already short.
    k.set_event(result.get());
    return 0;
  });
  ASSERT_TRUE(responder.wait_until_blocked(milliseconds(5000)));
  try {
    exchange(kernel::system(), names.view(), "outv 1");
    ADD_FAILURE() << "the reply of a cut block was taken";
  } catch (const kernel::KernelError& error) {
    EXPECT_NE(std::string(error.what()).find("was cut short by another program"), std::string::npos)
        << error.what();
  }
  // 0 shows that the responder was woken and did cut the file; 1 and 2 would name the step that
  // failed.
  EXPECT_EQ(responder.join(), 0);
}

}  // namespace
}  // namespace quorlin::link
