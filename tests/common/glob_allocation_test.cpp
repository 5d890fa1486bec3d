// Compiling and matching a short pattern must not touch the heap: the context build compiles
// "main" 101 times within an allocation budget. Counted by replacing operator new for this
// test binary alone.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "shell/common/glob.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace qv::shell {
namespace {

TEST(GlobPatternAllocations, ShortPatternsCompileAndMatchWithoutTheHeap) {
  {
    const long before = allocations.load();
    auto pattern = GlobPattern::compile("a-pattern-longer-than-the-inline-buffer-*");
    ASSERT_TRUE(pattern);
    ASSERT_GT(allocations.load(), before) << "the counter does not see allocations";
  }
  for (const std::string_view text : {"main", "m?in", "win-[0-9]*", "fifteen-chars-x"}) {
    SCOPED_TRACE(text);
    const long before = allocations.load();
    {
      auto pattern = GlobPattern::compile(text);
      ASSERT_TRUE(pattern);
      EXPECT_TRUE(pattern->matches(pattern->text()) || text.find('[') != std::string_view::npos);
      const GlobPattern moved = std::move(pattern).value();
      EXPECT_FALSE(moved.matches("other"));
    }
    EXPECT_EQ(allocations.load() - before, 0);
  }
}

}  // namespace
}  // namespace qv::shell
