/*
 * Holds the process-wide state of fatal reporting: a notice shower, swapped atomically so that any
 * thread may set or read it, and one pending remedy guarded by a mutex. report_fatal writes
 * standard error first, so the text is kept even if no notice appears. It then shows the notice
 * through the set shower, or through the system's when none is set.
 */
#include "platform/fatal_notice.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/end_signals.h"

namespace qv::platform {
namespace {

std::atomic<FatalNoticeShower> g_shower{nullptr};

std::mutex g_remedy_mutex;
std::optional<FatalRemedy> g_remedy;

}  // namespace

void report_fatal(std::string_view title, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  end_signals_by_default();
  const FatalNoticeShower shower = g_shower.load();
  (shower != nullptr ? shower : show_system_fatal_notice)(title, text);
}

FatalNoticeShower set_fatal_notice_shower(FatalNoticeShower shower) {
  return g_shower.exchange(shower);
}

void offer_remedy_with_next_fatal_notice(FatalRemedy remedy) {
  const std::lock_guard lock(g_remedy_mutex);
  g_remedy = std::move(remedy);
}

std::optional<FatalRemedy> take_fatal_remedy() {
  const std::lock_guard lock(g_remedy_mutex);
  // Leaves nothing behind, so a remedy is shown at most once.
  return std::exchange(g_remedy, std::nullopt);
}

std::string remedy_text(const FatalRemedy& remedy, std::string_view title) {
  std::string text = remedy.explanation;
  // The search resumes after the inserted title, so a "{}" inside the title is not replaced again.
  for (std::size_t at = text.find("{}"); at != std::string::npos;
       at = text.find("{}", at + title.size())) {
    text.replace(at, 2, title);
  }
  return text;
}

}  // namespace qv::platform
