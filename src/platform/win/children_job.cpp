#include "platform/win/children_job.h"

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

Result<void, IoError> bind_to_children_job(HANDLE process) {
  auto job = children_job();
  if (!job) return Unexpected{job.error()};
  if (!::AssignProcessToJobObject(job.value(), process)) {
    return Unexpected{IoError::last_os_error()};
  }
  return {};
}

}  // namespace qv::platform::win
