// Building the application context (time and heap allocations) and the check of one page command.
// Allocations are counted by replacing the global operator new in this binary.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "config/app_context.h"
#include "launcher/assets/embedded_assets.h"
#include "shell/acl/page_command.h"

namespace {
// Counts each call to the replaced operator new in this process, including calls made inside
// library code. Relaxed order is enough because the value is only compared before and after a call
// on the same thread.
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// A zero-size request asks malloc for one byte, so that a null return from malloc(0) is not taken
// as exhaustion and thrown as bad_alloc.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so each new[] is counted exactly once.
void* operator new[](std::size_t size) {
  return operator new(size);
}
// Every delete form, sized or not, frees with free because the replaced new takes its memory from
// malloc.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using qv::shell::acl::PageAddress;
using qv::shell::acl::PageCommand;

// The allocations counter holds the count of the last iteration only, since each iteration
// overwrites it.
void BM_BuildContext(benchmark::State& state) {
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    // The asset table is made inside the timed loop, so its time and its allocations are part of
    // each measured build.
    qv::shell::context::AppContext context =
        qv::config::build_context(qv::launcher::make_embedded_assets());
    allocations = g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(context);
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_BuildContext);

class NoPlugins : public qv::shell::acl::PluginRegistry {
 public:
  qv::shell::acl::CommandPlugin* find(std::string_view) const override { return nullptr; }
};

// Answers every invocation at once with a fixed outcome, so the check benchmarks time admission
// and not command work. Touching call.grants keeps the compiler from dropping the grants that
// admission passes in.
class NullWindowPlugin : public qv::shell::acl::CommandPlugin {
 public:
  std::string_view name() const override { return "window"; }
  std::optional<qv::shell::acl::CommandOutcome> invoke(
      const qv::shell::acl::Invocation& call) override {
    benchmark::DoNotOptimize(call.grants.data());
    return qv::shell::acl::CommandOutcome{true, {}};
  }
};
// Resolves only the name "window". The plugin is mutable because find is const but hands out a
// non-const pointer.
class OneWindowPlugin : public qv::shell::acl::PluginRegistry {
 public:
  qv::shell::acl::CommandPlugin* find(std::string_view name) const override {
    return name == "window" ? &plugin_ : nullptr;
  }

 private:
  mutable NullWindowPlugin plugin_;
};

// The function-local static builds the context once, on first use, so its cost stays outside the
// timing of the check benchmarks.
const qv::shell::context::AppContext& context() {
  static const qv::shell::context::AppContext c =
      qv::config::build_context(qv::launcher::make_embedded_assets());
  return c;
}

// The origin, registry and page command are set up once, outside the loop, so only
// admit_page_command is timed. As in BM_BuildContext, the counter reports the allocations of the
// last iteration.
void run_check(benchmark::State& state, std::string_view command) {
  const qv::shell::acl::OwnOrigin own{"quorvantelios", "localhost", false, std::nullopt};
  const OneWindowPlugin plugins;
  const PageCommand call{command, "{}", "main", "main",
                         PageAddress{"quorvantelios", "localhost", std::nullopt,
                                     "quorvantelios://localhost/index.html"}};
  const auto& authority = context().authority;
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    auto outcome = qv::shell::acl::admit_page_command(authority, own, plugins, nullptr, call);
    allocations = g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}

// The admitted and refused benchmarks differ only in the command text. The outcome each gets
// depends on the grants in the built context.
void BM_CheckAdmitted(benchmark::State& state) {
  run_check(state, "plugin:window|scale_factor");
}
BENCHMARK(BM_CheckAdmitted);

void BM_CheckRefused(benchmark::State& state) {
  run_check(state, "plugin:window|close");
}
BENCHMARK(BM_CheckRefused);

}  // namespace

BENCHMARK_MAIN();
