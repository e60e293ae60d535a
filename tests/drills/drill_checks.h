#pragma once

// Drill steps that are the same on every platform, once the stand-in runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "kernel/kernel.h"
#include "kernel/system.h"
#include "link/exchange.h"

namespace quorlin::drills {

inline double ms(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// With a stand-in that answers 400 ms late: the first exchange gives up at
// 200 ms; once its late answer has landed, the next exchange must still get
// its own reply, after the stand-in's delay, not the stale signal.
inline void expect_late_answer_ignored(const std::string& where) {
  using std::chrono::milliseconds;
  const link::ExchangeResult first =
      link::exchange(kernel::system(), link::kGameNames, "outv 1", milliseconds(200));
  EXPECT_FALSE(first.answered());
  EXPECT_EQ(first.reply, "execute\noutv 1") << "the block still holds the request";
  std::this_thread::sleep_for(milliseconds(400));  // the late answer lands now
  const auto start = std::chrono::steady_clock::now();
  const link::ExchangeResult second =
      link::exchange(kernel::system(), link::kGameNames, "outv 2", milliseconds(3000));
  const double took = ms(std::chrono::steady_clock::now() - start);
  std::printf("DRILL %slate answer: the next exchange got \"%s\" after %.1f ms\n", where.c_str(),
              second.reply.c_str(), took);
  EXPECT_TRUE(second.answered());
  EXPECT_EQ(second.reply, "2") << "the late signal must not end the next wait";
  EXPECT_GE(took, 399.0);
}

// An exchange that gives up on a game answering 700 ms late, then the next
// one at once: it waits for the old answer, discards it, and gets its own.
inline void expect_next_exchange_gets_its_own(const std::string& where) {
  using std::chrono::milliseconds;
  const link::ExchangeResult first =
      link::exchange(kernel::system(), link::kGameNames, "outv 701", milliseconds(500));
  EXPECT_FALSE(first.answered());
  const link::ExchangeResult second =
      link::exchange(kernel::system(), link::kGameNames, "outv 702", milliseconds(2000));
  std::printf("DRILL %slate answer, next at once: got \"%s\"; %s\n", where.c_str(),
              second.reply.c_str(), second.late_notice.c_str());
  EXPECT_TRUE(second.answered());
  EXPECT_EQ(second.reply, "702");
  EXPECT_NE(second.late_notice.find("discarded: \"701\""), std::string::npos) << second.late_notice;
}

// One program of several injecting at once: `count` commands, each with a
// value of its own; returns how many got another reply or none (at most
// 100, to fit an exit code).
inline int inject_own_values(int program, int count) {
  int wrong = 0;
  for (int i = 0; i < count; ++i) {
    const std::string value = std::to_string(program * 100'000 + i);
    const link::ExchangeResult result =
        link::exchange(kernel::system(), link::kGameNames, "outv " + value);
    if (result.answered() && result.reply == value) {
      continue;
    }
    // The first few say what went wrong: a wrong reply, or none.
    if (++wrong <= 3) {
      std::fprintf(stderr, "DRILL program %d sent \"outv %s\": %s \"%s\"%s%s\n", program,
                   value.c_str(),
                   result.answered() ? "got the reply" : "got no answer; the block held",
                   result.reply.substr(0, 60).c_str(), result.late_notice.empty() ? "" : "; ",
                   result.late_notice.c_str());
    }
  }
  return std::min(wrong, 100);
}

}  // namespace quorlin::drills
