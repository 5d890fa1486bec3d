#include "platform/fatal_notice.h"

#include <atomic>
#include <cstdio>

#include "platform/end_signals.h"

namespace qv::platform {
namespace {

std::atomic<FatalNoticeShower> g_shower{nullptr};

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

}  // namespace qv::platform
