/*
 * Serves the tests' line protocol. A detached listener thread accepts loopback TCP clients, and
 * each client gets a detached thread that splits its bytes into newline-ended lines.
 * run_control_command turns each line into one reply, which is written back. Commands that touch
 * the web view go through on_ui: they are posted to the UI queue kept in EngineState, and the
 * client's thread blocks until the work replies or the time limit passes. Words this file does not
 * know go to the process-failure handler and then to host_behaviour_command, whose nullopt means
 * the command is unknown.
 */
#include "control_channel.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine_state.h"
#include "engine_timing.h"
#include "json_text.h"
#include "platform/win/wide_text.h"
#include "process_failures.h"
#include "record.h"
#include "webview.h"

namespace qv::standin {
namespace {

using namespace std::chrono_literals;
using platform::win::to_wide;
using Reply = std::function<void(std::string)>;

constexpr unsigned kDefaultPort = 47300;
// How long a client's thread waits for a reply from the UI thread. A held navigation that never
// commits ends as "error timeout" after this.
constexpr auto kUiTimeout = 20s;

// Splits off the first word of `rest`.
std::string next_word(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Skips leading spaces, then takes everything up to the next single space, and rest starts just
  // after that space. For example, "  go a b" gives "go" and leaves "a b". With no space left, the
  // whole remainder is the word and rest becomes empty. An empty rest gives an empty word, which
  // callers treat as a missing argument.
  const std::size_t end = rest.find(' ');
  std::string word(rest.substr(0, end));
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return word;
}

// Strips spaces at both ends and a trailing carriage return, so lines sent with CRLF endings parse
// the same as LF ones.
std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// Runs `work` on the UI thread with the current web view and waits for its reply.
std::string on_ui(std::function<void(StandinWebView&, Reply)> work) {
  // Without a queue no environment has been created yet, so there is no UI thread to post to.
  std::shared_ptr<UiQueue> ui = EngineState::instance().ui();
  if (!ui) return "error no environment yet";
  auto promise = std::make_shared<std::promise<std::string>>();
  // The promise and the flag are shared so they outlive this frame if the work replies after the
  // wait has given up. call_once keeps a second reply from setting the promise twice, which would
  // throw.
  auto replied = std::make_shared<std::once_flag>();
  std::future<std::string> answer = promise->get_future();
  Reply reply = [promise, replied](std::string text) {
    std::call_once(*replied, [&] { promise->set_value(std::move(text)); });
  };
  ui->post([work = std::move(work), reply] {
    // The current web view is read on the UI thread when the task runs, not when it is queued.
    StandinWebView* view = EngineState::instance().current_webview;
    if (!view) {
      reply("error no web view");
      return;
    }
    work(*view, reply);
  });
  // On timeout the posted work can still run later; its reply then only fills the shared promise
  // that nobody reads.
  if (answer.wait_for(kUiTimeout) != std::future_status::ready) return "error timeout";
  return answer.get();
}

std::chrono::milliseconds milliseconds_of(const std::string& word,
                                          std::chrono::milliseconds fallback) {
  // Only plain digits count, so "", "-5" or "10ms" all give the fallback.
  if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return fallback;
  return std::chrono::milliseconds(std::strtoll(word.c_str(), nullptr, 10));
}

// An empty uri renavigates to the current source, which is how reload works. With hold, the reply
// waits for on_committed and carries the id passed there. Without hold, the id that
// start_navigation returns is sent at once.
std::string navigation_command(std::wstring uri, bool hold) {
  return on_ui([uri = std::move(uri), hold](StandinWebView& view, Reply reply) {
    NavigationPlan plan{uri.empty() ? view.source() : uri, std::nullopt, NavigationCause::Control,
                        hold, nullptr};
    if (hold) {
      plan.on_committed = [reply](UINT64 id) { reply("ok " + std::to_string(id)); };
      view.start_navigation(std::move(plan));
    } else {
      reply("ok " + std::to_string(view.start_navigation(std::move(plan))));
    }
  });
}

// The runtime's asynchrony and failures, and what a page's own calls and downloads do.
std::optional<std::string> host_behaviour_command(const std::string& command,
                                                  std::string_view rest) {
  EngineTiming& timing = EngineTiming::instance();
  // The digit check rejects what milliseconds_of would otherwise turn silently into a zero delay.
  if (command == "script_delay" || command == "controller_delay") {
    const std::string word = next_word(rest);
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
      return "error usage: " + command + " <ms>";
    }
    const auto delay = milliseconds_of(word, std::chrono::milliseconds(0));
    if (command == "script_delay") {
      timing.set_script_completion_delay(delay);
    } else {
      timing.set_controller_delay(delay);
    }
    return std::string("ok");
  }
  if (command == "fail_controllers") {
    // The setting is one word, such as "3", "always" or "2:0x80004005". A malformed one returns
    // the usage error and leaves the current failures as they are.
    const auto setting = parse_failure_setting(next_word(rest));
    if (!setting) return std::string("error usage: fail_controllers <count|always>[:<hresult>]");
    timing.set_controller_failures(setting->count, setting->code);
    return std::string("ok");
  }
  if (command == "download") {
    const std::string url = next_word(rest);
    if (url.empty()) return std::string("error usage: download <url>");
    // A control navigation marked as a download, answered at once with the navigation id.
    return on_ui([uri = to_wide(url)](StandinWebView& view, Reply reply) {
      NavigationPlan plan{uri, std::nullopt, NavigationCause::Control, false, nullptr};
      plan.download = true;
      reply("ok " + std::to_string(view.start_navigation(std::move(plan))));
    });
  }
  if (command == "invoke") {
    // All of the rest is taken, not just one word, so the JSON may contain spaces.
    const std::string json = trimmed(rest);
    if (json.empty()) return std::string("error usage: invoke <json>");
    return on_ui([json = to_wide(json)](StandinWebView& view, Reply reply) {
      reply(view.invoke_bridge(json) ? "ok" : "error the document has no bridge");
    });
  }
  // nullopt tells run_control_command that the word is none of these commands.
  return std::nullopt;
}

void serve_client(SOCKET client) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    // recv gives 0 when the test closes its side and a negative value on error; either one ends
    // this client.
    const int got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // One read may carry part of a line or several lines. Complete lines are answered in order,
    // and an unfinished tail stays in pending until the next read.
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // The command runs on this client's thread, so a slow UI reply or a long wait blocks only
      // this connection.
      const std::string answer = run_control_command(line) + "\n";
      ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
    }
  }
  ::closesocket(client);
}

void listen_for_tests() {
  WSADATA data;
  // Asks for Winsock 2.2. If it cannot start there is no channel, and nothing is recorded.
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  unsigned port = kDefaultPort;
  // An empty variable counts as unset, and the value is read as decimal.
  if (const char* text = std::getenv("QV_STANDIN_CONTROL_PORT"); text && *text) {
    port = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  }
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(port));
  // Bound to the loopback address only, so only processes on this machine can connect.
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (listener == INVALID_SOCKET ||
      ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 8) != 0) {
    Record::instance().add(
        JsonLine("control")
            .number("port", port)
            .text("error", "cannot listen (WSA error " + std::to_string(::WSAGetLastError()) + ")")
            .str());
    return;
  }
  // getsockname reads the port actually bound, which differs from the requested one when that was
  // 0. The record line carries the bound port.
  int length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  Record::instance().add(JsonLine("control").number("port", ::ntohs(address.sin_port)).str());
  for (;;) {
    SOCKET client = ::accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) break;
    // Each client gets its own detached thread, so several connections are served at once. The
    // loop ends only when accept fails.
    std::thread(serve_client, client).detach();
  }
}

}  // namespace

// UiReply and Reply are the same function type, so the work is handed to on_ui unchanged.
std::string run_on_current_webview(std::function<void(StandinWebView&, UiReply)> work) {
  return on_ui(std::move(work));
}

void start_control_channel() {
  static std::once_flag started;
  // Lives as long as the process: the host may create and drop environments, the tests stay.
  std::call_once(started, [] { std::thread(listen_for_tests).detach(); });
}

std::string run_control_command(std::string_view line_view) {
  // The line is copied so that rest can view it while next_word consumes it word by word.
  std::string line = trimmed(line_view);
  std::string_view rest = line;
  const std::string command = next_word(rest);

  if (command == "ping") return "ok pong";
  if (command == "record") {
    // The count comes first so a client knows how many more lines belong to this answer.
    const std::vector<std::string> lines = Record::instance().lines();
    std::string out = "ok " + std::to_string(lines.size());
    for (const std::string& l : lines) out += "\n" + l;
    return out;
  }
  if (command == "wait") {
    // The arguments are timeout, count and event, then free text. For example, "wait 500 2
    // visible" passes 500 ms, a count of 2 and an empty text. A count of 0 or a non-number becomes
    // 1.
    const auto timeout = milliseconds_of(next_word(rest), 10000ms);
    const std::string nth = next_word(rest);
    const std::string event = next_word(rest);
    if (event.empty()) return "error usage: wait <ms> <n> <event> [text]";
    const std::size_t count = std::strtoul(nth.c_str(), nullptr, 10);
    std::optional<std::string> found =
        Record::instance().wait_for(event, trimmed(rest), count == 0 ? 1 : count, timeout);
    return found ? "ok " + *found : "error timeout";
  }
  if (command == "answer") {
    std::optional<std::string> answer =
        EngineState::instance().answers.take(milliseconds_of(next_word(rest), 10000ms));
    return answer ? "ok " + *answer : "error timeout";
  }
  if (command == "state") {
    return on_ui([](StandinWebView& view, Reply reply) { reply("ok " + view.state_json()); });
  }
  if (command == "message") {
    const std::string source = next_word(rest);
    const std::string json = trimmed(rest);
    if (source.empty() || json.empty()) return "error usage: message <source-uri> <json>";
    // "-": from the document the main frame shows now, as a page's own call would be.
    return on_ui(
        [source = to_wide(source), json = to_wide(json)](StandinWebView& view, Reply reply) {
          view.deliver_web_message(source == L"-" ? view.source() : source, json);
          reply("ok");
        });
  }
  if (command == "commit" || command == "navigate") {
    const std::string url = next_word(rest);
    if (url.empty()) return "error usage: " + command + " <url>";
    // commit holds the reply until the navigation commits; navigate answers with the id at once.
    return navigation_command(to_wide(url), command == "commit");
  }
  if (command == "reload") return navigation_command(L"", false);
  if (command == "complete") {
    return on_ui([](StandinWebView& view, Reply reply) {
      reply(view.complete_held_navigation() ? "ok" : "error no navigation is held");
    });
  }
  if (command == "popup") {
    const std::string url = next_word(rest);
    if (url.empty()) return "error usage: popup <url>";
    return on_ui([url = to_wide(url)](StandinWebView& view, Reply reply) {
      view.request_new_window(url, [reply](std::string result) { reply("ok " + result); });
    });
  }
  if (command == "permission") {
    const std::string kind = next_word(rest);
    const std::string url = next_word(rest);
    if (kind.empty() || url.empty()) return "error usage: permission <kind> <url>";
    return on_ui(
        [kind = std::atoi(kind.c_str()), url = to_wide(url)](StandinWebView& view, Reply reply) {
          view.request_permission(url, static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind),
                                  [reply](std::string result) { reply("ok " + result); });
        });
  }
  // Links that leave the window: what a page does without the user's gesture.
  if (command == "popup-unasked" || command == "navigate-unasked") {
    const std::string url = next_word(rest);
    if (url.empty()) return "error usage: " + command + " <url>";
    if (command == "navigate-unasked") {
      return on_ui([url = to_wide(url)](StandinWebView& view, Reply reply) {
        // Script is the cause here, not Control as in the navigate command.
        NavigationPlan plan{url, std::nullopt, NavigationCause::Script, false, nullptr};
        reply("ok " + std::to_string(view.start_navigation(std::move(plan))));
      });
    }
    return on_ui([url = to_wide(url)](StandinWebView& view, Reply reply) {
      // Passes a trailing false that the popup command leaves at its default.
      view.request_new_window(
          url, [reply](std::string result) { reply("ok " + result); }, false);
    });
  }
  // The engine's processes failing.
  if (auto answer = run_process_failure_command(command, rest)) return *answer;
  if (auto answer = host_behaviour_command(command, rest)) return *answer;
  return "error unknown command: " + command;
}

}  // namespace qv::standin
