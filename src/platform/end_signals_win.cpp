// Windows asks a program to end through its windows and console events, not signals.

#include "platform/end_signals.h"

namespace qv::platform {

void hold_end_signals() {}

void release_end_signals() {}

void end_signals_by_default() {}

}  // namespace qv::platform
