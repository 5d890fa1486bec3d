// Threads as the launcher uses them, the same on every OS: move-only bodies and values, a failing
// body reported and seen by join, and the system's refusal of an impossible stack.

#include "platform/thread.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace qv::platform {
namespace {

TEST(Threads, BodiesThatCanOnlyBeMovedRunAndGiveTheirValue) {
  auto owned = std::make_unique<int>(41);
  auto started = spawn_named_thread("qv-move-only", 0, [owned = std::move(owned)]() mutable {
    ++*owned;
    return std::move(owned);
  });
  ASSERT_TRUE(started);
  auto value = started->join();
  ASSERT_TRUE(value && *value);
  EXPECT_EQ(**value, 42);

  bool ran = false;
  auto plain = spawn_thread([&ran, token = std::make_unique<int>(1)] { ran = *token == 1; });
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->join());
  EXPECT_TRUE(ran);
}

TEST(Threads, AFailingBodyEndsItsThreadAloneAndJoinSeesIt) {
  ::testing::internal::CaptureStderr();
  auto started = spawn_named_thread("qv-failing", 0,
                                    []() -> int { throw std::runtime_error("broken invariant"); });
  ASSERT_TRUE(started);
  EXPECT_FALSE(started->join());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "thread 'qv-failing' failed: broken invariant\n");
}

TEST(Threads, AThreadThatCannotBeCreatedGivesTheSystemsText) {
  auto started = spawn_named_thread("qv-huge", std::size_t{1} << 60, [] {});
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message.find("(os error "), std::string::npos)
      << started.error().message;
}

}  // namespace
}  // namespace qv::platform
