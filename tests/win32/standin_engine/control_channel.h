#pragma once
// The tests' line protocol to the stand-in engine over TCP on 127.0.0.1 (README.md beside this
// file lists the commands). The port is QV_STANDIN_CONTROL_PORT (default 47300; 0 picks a free
// one); the port in use is the first record line, {"event":"control","port":N}.

#include <functional>
#include <string>
#include <string_view>

namespace qv::standin {

class StandinWebView;

// Starts the listener once per process; later calls do nothing.
void start_control_channel();

// The answer to one command line: one line, "ok ..." or "error ...", except `record`, which
// adds the record's lines after "ok N".
std::string run_control_command(std::string_view line);

// Runs `work` on the UI thread with the web view created last and waits for its reply (or the
// channel's time limit); for the command blocks kept in files of their own.
using UiReply = std::function<void(std::string)>;
std::string run_on_current_webview(std::function<void(StandinWebView&, UiReply)> work);

}  // namespace qv::standin
