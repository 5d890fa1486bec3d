#pragma once
// The signals by which the session or the system asks the launcher to end (POSIX: SIGTERM,
// SIGINT, SIGHUP). Until the shell's handler for them stands, one of them would end the process
// by its default action, skipping the server's stop; held, it waits for the handler instead.
// Windows has none of these: the calls do nothing there.

namespace qv::platform {

// As early as the program can (its loader runs this before any library's initialiser, and main
// again): from here on such a signal is noted instead of ending the process. A note, not a
// blocked signal mask: children inherit a mask across exec (GLib's spawn keeps it), and one
// started meanwhile could then never be asked to end; a handler ends with the exec.
void hold_end_signals();

// Once the handler stands: a signal noted in the meantime is raised again for it. Where nobody
// took a signal over, its default action is back.
void release_end_signals();

// For a process that is ending anyway, while its fatal notice waits for a reader: the signals
// end it at once, as by default (a noted one now), so that a logout is not held up by the
// notice.
void end_signals_by_default();

}  // namespace qv::platform
