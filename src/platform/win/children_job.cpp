#include "platform/win/children_job.h"

#include <mutex>
#include <vector>

#include "platform/win/unique_handle.h"

namespace qv::platform::win {
namespace {

Result<UniqueHandle, IoError> make_job() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return Unexpected{IoError::last_os_error()};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return Unexpected{IoError::last_os_error()};
  }
  return job;
}

}  // namespace

Result<HANDLE, IoError> children_job() {
  // Closed only by the system at the launcher's end (a static's release at exit closes it too,
  // once every child has been stopped).
  static const Result<UniqueHandle, IoError> job = make_job();
  if (!job) return Unexpected{job.error()};
  return job->get();
}

Result<HANDLE, IoError> new_family_job() {
  // One per started family, a few in a launcher's life: kept, never reused.
  static std::mutex mutex;
  static std::vector<UniqueHandle> kept;
  auto job = make_job();
  if (!job) return Unexpected{job.error()};
  std::lock_guard lock(mutex);
  kept.push_back(std::move(job).value());
  return kept.back().get();
}

Result<void, IoError> bind_to_job(HANDLE job, HANDLE process) {
  if (!::AssignProcessToJobObject(job, process)) return Unexpected{IoError::last_os_error()};
  return {};
}

Result<void, IoError> bind_to_children_job(HANDLE process) {
  auto job = children_job();
  if (!job) return Unexpected{job.error()};
  return bind_to_job(job.value(), process);
}

}  // namespace qv::platform::win
