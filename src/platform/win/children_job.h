#pragma once
// The job object that holds every child of the launcher. The system ends every process in it
// when its last handle closes, and the launcher holds that handle until it ends: so a child, and
// whatever it starts, never outlives the launcher, even one that is killed or crashes.

#include "base/result.h"
#include "platform/io_error.h"
#include "platform/win/windows_api.h"

namespace qv::platform::win {

// Made on first use and kept open for the rest of the process. The handle is lent.
Result<HANDLE, IoError> children_job();

// A job of its own for one child and everything it starts, so that a stop can end that family
// whole (TerminateJobObject) and nothing else. Like the shared job, the system ends it with the
// launcher; it is kept open until then, also once the child is released, so that releasing the
// child leaves its family running. The handle is lent.
Result<HANDLE, IoError> new_family_job();

// Puts a child that was created suspended into `job`. A child that cannot be put there is ended
// by the caller: left running it could outlive the launcher.
Result<void, IoError> bind_to_job(HANDLE job, HANDLE process);

// Puts a child that was created suspended into the shared job. A child that cannot be put there is
// ended by the caller: left running it could outlive the launcher.
Result<void, IoError> bind_to_children_job(HANDLE process);

}  // namespace qv::platform::win
