// Compiled into every test program that links qv_test_support: fatal notices are written to
// standard output ("fatal notice: <title>", then the text) instead of a message box that would
// wait for a person.

#include <cstdio>
#include <string_view>

#include "platform/fatal_notice.h"

namespace {

void record_notice(std::string_view title, std::string_view text) {
  std::printf("fatal notice: %.*s\n%.*s", static_cast<int>(title.size()), title.data(),
              static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

const bool g_recorder_installed = (qv::platform::set_fatal_notice_shower(record_notice), true);

}  // namespace
