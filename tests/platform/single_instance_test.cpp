// One launcher per session: the claim and the hand-over between real processes (the probe
// program beside this test), on POSIX and under Wine.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using qv::testing::eventually;
using qv::testing::read_file;
using qv::testing::TempDir;

constexpr auto kEnough = 60s;  // a bound for a busy machine, not a speed goal

std::filesystem::path probe_path() {
  auto exe = current_exe_path();
  return exe.value().parent_path() /
         ("qv_single_instance_probe" + exe.value().extension().string());
}

// A name of this test run's own, so that parallel runs never meet.
std::string claim_name(const std::string& what) {
  static const auto run =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007);
  return "qv-test-" + run + "-" + what;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// One start of the probe, its first line and what it printed after.
class Probe {
 public:
  Probe(const TempDir& dir, const std::string& name, std::chrono::milliseconds patience,
        const std::string& mode, const std::vector<std::string>& args = {}) {
    static std::atomic<int> count{0};
    out_ = dir / ("probe-" + std::to_string(count++) + ".out");
    auto file = create_file(out_);
    if (!file) throw std::runtime_error("cannot create " + out_.string());
    SpawnRequest request;
    request.program = probe_path();
    request.args = {name, std::to_string(patience.count()), mode};
    for (const auto& arg : args) request.args.emplace_back(arg);
    request.out = OutputTarget::to_file(file.value());
    auto started = spawn_process(request);
    if (!started) throw std::runtime_error("cannot start " + probe_path().string());
    child_ = std::make_unique<ChildProcess>(std::move(started).value());
  }
  ~Probe() {
    if (!child_->try_wait()) {
      (void)kill_process(*child_);
      (void)child_->wait_for(kEnough);
    }
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  std::vector<std::string> lines() const { return lines_of(read_file(out_)); }
  bool said(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  std::string first_line() const {
    const auto all = lines();
    return all.empty() ? std::string() : all.front();
  }
  // Waits for its end; its exit code (-1 when it did not end).
  int exit_code() const {
    const auto status = child_->wait_for(kEnough);
    return status && status->code ? *status->code : -1;
  }
  void kill() {
    (void)kill_process(*child_);
    (void)child_->wait_for(kEnough);
  }
  bool waits_as_first() const {
    return eventually([&] { return said("first"); }, kEnough);
  }

 private:
  std::filesystem::path out_;
  std::unique_ptr<ChildProcess> child_;
};

TEST(HandOverText, ArgumentsTravelWhole) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"quorvantelios"},
      {"quorvantelios", "--hidden"},
      {"C:\\Program Files\\Quorvantelios\\quorvantelios.exe", "", "two words", "\xe0\xa4\x85"},
  };
  for (const auto& args : cases) EXPECT_EQ(decode_hand_over(encode_hand_over(args)), args);
  // A zero byte inside an argument ends it; nothing after it can shift the next arguments.
  EXPECT_EQ(decode_hand_over(encode_hand_over({std::string("a\0b", 3), "c"})),
            (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(decode_hand_over(std::string_view("a\0unterminated", 14)),
            (std::vector<std::string>{"a", "unterminated"}));
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirstAndEnds) {
  TempDir dir;
  const auto name = claim_name("hand-over");
  Probe first(dir, name, 10s, "take");
  ASSERT_TRUE(first.waits_as_first()) << first.first_line();

  Probe second(dir, name, 10s, "take", {"--hidden", "two words"});
  EXPECT_EQ(second.exit_code(), 0);
  EXPECT_EQ(second.lines(), std::vector<std::string>{"handed-over"});
  EXPECT_TRUE(eventually([&] { return first.said("took: --hidden|two words"); }, kEnough));

  Probe third(dir, name, 10s, "take");
  EXPECT_EQ(third.exit_code(), 0);
  EXPECT_TRUE(eventually([&] { return first.said("took:"); }, kEnough));

  Probe stop(dir, name, 10s, "take", {"--stop-probe"});
  EXPECT_EQ(stop.exit_code(), 0);
  EXPECT_EQ(first.exit_code(), 0);
  // Released by an orderly end: the next start is the first again.
  Probe next(dir, name, 10s, "take");
  EXPECT_TRUE(next.waits_as_first()) << next.first_line();
}

TEST(SingleInstance, AKilledFirstLeavesNothingThatStopsTheNextStart) {
  TempDir dir;
  const auto name = claim_name("killed");
  Probe first(dir, name, 10s, "take");
  ASSERT_TRUE(first.waits_as_first()) << first.first_line();
  first.kill();

  Probe next(dir, name, 10s, "take");
  ASSERT_TRUE(next.waits_as_first()) << next.first_line();
  Probe second(dir, name, 10s, "take", {"after"});
  EXPECT_EQ(second.exit_code(), 0);
  EXPECT_TRUE(eventually([&] { return next.said("took: after"); }, kEnough));
}

TEST(SingleInstance, StartsAtTheSameTimeMakeExactlyOneFirst) {
  TempDir dir;
  const auto name = claim_name("race");
  constexpr int kStarts = 6;
  std::vector<std::unique_ptr<Probe>> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.push_back(
        std::make_unique<Probe>(dir, name, 30s, "take", std::vector<std::string>{"n"}));
  }
  ASSERT_TRUE(eventually(
      [&] {
        return std::all_of(starts.begin(), starts.end(),
                           [](const auto& p) { return !p->lines().empty(); });
      },
      kEnough));
  int firsts = 0;
  Probe* the_first = nullptr;
  for (const auto& start : starts) {
    if (start->said("first")) {
      ++firsts;
      the_first = start.get();
    } else {
      EXPECT_EQ(start->exit_code(), 0);
      EXPECT_EQ(start->first_line(), "handed-over");
    }
  }
  ASSERT_EQ(firsts, 1);
  EXPECT_TRUE(eventually(
      [&] {
        const auto lines = the_first->lines();
        return std::count(lines.begin(), lines.end(), "took: n") == kStarts - 1;
      },
      kEnough));
}

TEST(SingleInstance, AFirstThatRefusesIsWaitedForThenReplaced) {
  TempDir dir;
  const auto name = claim_name("refusing");
  Probe ending(dir, name, 10s, "refuse");
  ASSERT_TRUE(ending.waits_as_first()) << ending.first_line();

  // Given no time, the later start gives up with the reason rather than running beside it.
  Probe impatient(dir, name, 0ms, "take");
  EXPECT_EQ(impatient.exit_code(), 2);
  EXPECT_NE(impatient.first_line().find("took no hand-over"), std::string::npos)
      << impatient.first_line();

  // Given time, it waits until the refusing first has gone and then is the first itself.
  Probe patient(dir, name, 60s, "take");
  ending.kill();
  EXPECT_TRUE(patient.waits_as_first()) << patient.first_line();
}

TEST(SingleInstance, ChildrenOfTheFirstDoNotKeepTheClaim) {
  TempDir dir;
  const auto name = claim_name("children");
  auto claim = claim_or_hand_over(name, {"test"}, 10s);
  ASSERT_TRUE(claim) << io_error_text(claim.error());
  ASSERT_TRUE(std::holds_alternative<FirstInstance>(claim.value()));
  // A child that outlives the claim's holder (as the server may).
  Probe child(dir, claim_name("unrelated"), 10s, "take");
  ASSERT_TRUE(child.waits_as_first()) << child.first_line();
  claim.value() = HandedOver{};  // releases the claim

  Probe next(dir, name, 10s, "take");
  EXPECT_TRUE(next.waits_as_first()) << next.first_line();
}

}  // namespace
}  // namespace qv::platform
