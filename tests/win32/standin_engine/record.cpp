/*
 * Keeps one process-wide list of recorded lines behind one mutex and copies each line into the
 * optional record file. Writers call add, which wakes every wait_for caller. wait_for rescans the
 * whole list on each wake, so a line recorded before the wait began is found at once.
 */
#include "record.h"

#include <cstdlib>

#include "json_text.h"

namespace qv::standin {

Record& Record::instance() {
  static Record record;
  return record;
}

Record::Record() {
  // An unset or empty variable leaves file_ null, so lines stay in memory only; "ab" keeps what
  // the file already holds.
  if (const wchar_t* path = ::_wgetenv(L"QV_STANDIN_RECORD"); path && *path) {
    file_.reset(::_wfopen(path, L"ab"));
  }
}

void Record::add(std::string line) {
  std::lock_guard lock(mutex_);
  if (file_) {
    std::fwrite(line.data(), 1, line.size(), file_.get());
    std::fputc('\n', file_.get());
    std::fflush(file_.get());
  }
  lines_.push_back(std::move(line));
  changed_.notify_all();
}

std::vector<std::string> Record::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::optional<std::string> Record::wait_for(std::string_view event, std::string_view needle,
                                            std::size_t nth,
                                            std::chrono::milliseconds timeout) const {
  // A line counts only when it begins with exactly this key, so the event must be the first field
  // written.
  const std::string event_field = "{\"event\":" + json_quote(event) + ",";
  std::optional<std::string> found;
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const std::string& line : lines_) {
      if (line.rfind(event_field, 0) != 0 || line.find(needle) == std::string::npos) continue;
      // `nth` counts from 1, so an nth of 0 never matches and the call waits out the whole
      // timeout.
      if (++seen == nth) {
        found = line;
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace qv::standin
