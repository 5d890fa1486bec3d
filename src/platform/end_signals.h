#pragma once
// The signals by which the session or the system asks the launcher to end (POSIX: SIGTERM,
// SIGINT, SIGHUP). Until the shell's handler for them stands, one of them would end the process
// by its default action, skipping the server's stop; held, it waits for the handler instead.
// Windows has none of these: both calls do nothing there.

namespace qv::platform {

// First thing in main, before any thread starts: threads started later inherit the hold (they
// never take these signals, so the main thread gets them), and so does nothing else. Children
// set their own signal mask before exec.
void hold_end_signals();

// On the main thread, once the handler stands: a signal that came in the meantime is taken by
// the handler now.
void release_end_signals();

// For a process that is ending anyway, while its fatal notice waits for a reader: the signals
// end it at once, as by default, so that a logout is not held up by the notice.
void end_signals_by_default();

}  // namespace qv::platform
