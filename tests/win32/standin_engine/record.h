#pragma once
// What the launcher asked of the stand-in engine, one JSON object per line: kept in memory for
// the control channel and appended to the file named by QV_STANDIN_RECORD (flushed per line, so
// a test can read it while the program runs).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

class Record {
 public:
  static Record& instance();

  void add(std::string line);
  std::vector<std::string> lines() const;
  // The `nth` (from 1) line of event `event` that contains `needle`, waiting up to `timeout`
  // for it; nullopt when it did not come.
  std::optional<std::string> wait_for(std::string_view event, std::string_view needle,
                                      std::size_t nth, std::chrono::milliseconds timeout) const;

 private:
  Record();
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
};

}  // namespace qv::standin
