// The real runtime lookup against the stand-in engine registered in this Wine prefix (by
// register_standin.sh, as the real runtime registers): an environment, a controller in a real
// window and its web view, an own-origin page load through WebResourceRequested, a navigation
// script, and a web message in and its answer out through the stand-in's control channel.
// Every handler must run from this thread's message loop, never inside the call that asked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"
// clang-format off
#include <shlwapi.h>
// clang-format on
#include "shell/win32/co_task_text.h"
#include "shell/win32/com_handlers.h"
#include "shell/win32/runtime_lookup.h"
#include "support/temp_dir.h"

namespace qv::shell::win32 {
namespace {

using namespace std::chrono_literals;
using platform::win::to_utf8;

constexpr wchar_t kOwnPage[] =
    L"<!doctype html><html><head><title>Own page</title>"
    L"<script src=\"/app.js\"></script></head><body>start</body></html>";

// Runs this thread's messages until `done` holds; false when it still does not after a
// minute (a hang, not a speed limit).
bool pump_until(const std::function<bool()>& done) {
  // The deadline is fixed once, before the loop. However many rounds run, the whole wait is
  // bounded by one minute on the steady clock, which wall-clock changes cannot shift.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    // The deadline is only checked between rounds, so a handler that blocks inside
    // DispatchMessageW is not cut short by it.
    if (std::chrono::steady_clock::now() > give_up) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  // Reached as soon as `done` holds, whether or not any message was dispatched.
  return true;
}

// One command to the stand-in's control channel, on another thread while this one pumps.
std::string control(unsigned port, const std::string& command) {
  // std::launch::async forces a separate thread. The channel's answers often need handlers that
  // run from this thread's message loop, so blocking here on the socket would never let them run.
  std::future<std::string> answer = std::async(std::launch::async, [port, command] {
    // Each command opens a fresh connection; the channel answers one line for one line.
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::closesocket(s);
      // Shaped like the channel's own "error …" answers, so a caller comparing replies sees a
      // mismatch rather than an exception.
      return std::string("error cannot connect");
    }
    // The channel reads commands up to a newline, so one is appended here.
    const std::string line = command + "\n";
    ::send(s, line.data(), static_cast<int>(line.size()), 0);
    // The reply is read one byte at a time, so reading stops exactly at the first newline or when
    // the peer closes (recv returns 0 or less).
    std::string reply;
    char c;
    while (::recv(s, &c, 1, 0) == 1 && c != '\n') reply.push_back(c);
    ::closesocket(s);
    return reply;
  });
  // Polls the future with a zero wait while pumping, so handlers the command triggers can run on
  // this thread. If a minute passes, a non-fatal failure is recorded and get() below still waits
  // for the worker.
  EXPECT_TRUE(pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
  // The reply without its newline, or the connect error text.
  return answer.get();
}

// A page server on 127.0.0.1 for one request: answers with a chunked HTML body.
class OnePageServer {
 public:
  // Binds with sin_port left at 0 from the value-initialised address, so the system picks a free
  // port; getsockname reads the chosen one back.
  OnePageServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    // In/out size for getsockname.
    int length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // The port arrives in network byte order, so ntohs converts it before the URL is built from
    // it.
    port_ = ::ntohs(address.sin_port);
    thread_ = std::thread([this] {
      // Blocks until one client connects. If none ever does, the destructor's closesocket makes
      // accept fail and the thread returns.
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      char buffer[4096];
      // A single recv of at most 4096 bytes; request() holds exactly what it returned.
      const int got = ::recv(client, buffer, sizeof buffer, 0);
      if (got > 0) request_.assign(buffer, static_cast<std::size_t>(got));
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
          "11\r\n<title>Server pag\r\n"
          "e\r\ne</title>hello\r\n0\r\n\r\n";
      ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
      ::closesocket(client);
    });
  }
  // Closing the listener unblocks an accept that never got a client. The join then waits for the
  // serving thread, so it never outlives `this`.
  ~OnePageServer() {
    ::closesocket(listener_);
    thread_.join();
  }
  // Not copyable: the serving thread captures `this`.
  OnePageServer(const OnePageServer&) = delete;
  OnePageServer& operator=(const OnePageServer&) = delete;
  unsigned port() const { return port_; }
  // Filled by the serving thread before it sends the answer, so it is read after the navigation
  // that fetched the page has completed.
  const std::string& request() const { return request_; }

 private:
  // The listening socket, bound to loopback.
  SOCKET listener_;
  unsigned port_ = 0;
  std::string request_;
  std::thread thread_;
};

// Each test gets its own temp folder, COM apartment, Winsock start-up and host window. The record
// file and the control channel exist once per process.
class StandinEngine : public ::testing::Test {
 protected:
  // One record and one control channel per process, as the stand-in has.
  static void SetUpTestSuite() {
    // Created once for the suite; the record lives here, outside any test's own folder.
    suite_folder_ = std::make_unique<qv::testing::TempDir>();
    record_ = suite_folder_->path() / L"record.jsonl";
    ::_wputenv_s(L"QV_STANDIN_RECORD", record_.c_str());
    ::_wputenv_s(L"QV_STANDIN_CONTROL_PORT", L"0");
  }
  // Deletes the suite folder, and the record with it, after the last test.
  static void TearDownTestSuite() { suite_folder_.reset(); }

  void SetUp() override {
    // Single-threaded apartment: every handler in these tests runs from this thread's message
    // loop.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WSADATA data;
    // Winsock 2.2, for control() and OnePageServer.
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    // Registered in every SetUp. A second registration of the same name fails, and the result is
    // ignored; CreateWindowExW finds the class from the first one.
    window_class.lpszClassName = L"QvStandinSmokeHost";
    ::RegisterClassExW(&window_class);
    // A message-only window: the tests run without a display, and the stand-in needs a parent
    // window only to put its own child in.
    window_ = ::CreateWindowExW(0, L"QvStandinSmokeHost", L"host", 0, 0, 0, 640, 480, HWND_MESSAGE,
                                nullptr, window_class.hInstance, nullptr);
    // The Win32 error code is printed on failure.
    ASSERT_NE(window_, nullptr) << "CreateWindowExW: error " << ::GetLastError();
  }
  // References are released before the window is destroyed and before WSACleanup and
  // CoUninitialize, which must come last.
  void TearDown() override {
    // Only set when start_web_view ran; Close is the controller's shutdown before its references
    // go.
    if (controller_) controller_->Close();
    webview_.reset();
    controller_.reset();
    environment_.reset();
    ::DestroyWindow(window_);
    ::WSACleanup();
    ::CoUninitialize();
  }

  // The control port, from the record's first line.
  unsigned control_port() {
    // Stays 0 if no control event appears within the minute; callers assert it is non-zero.
    unsigned port = 0;
    pump_until([&] {
      const std::string text = qv::testing::read_file(record_);
      const std::size_t at = text.find("{\"event\":\"control\",\"port\":");
      if (at == std::string::npos) return false;
      // 26 is the length of the prefix searched for, `{"event":"control","port":`. stoul reads the
      // digits after it and stops at the next `,` or `}`.
      port = static_cast<unsigned>(std::stoul(text.substr(at + 26)));
      return true;
    });
    return port;
  }

  // Environment, controller and web view from the engine the real lookup finds.
  void start_web_view() {
    // folder_ is where a loader beside the program is looked for first (see
    // ALoaderBesideTheProgramComesFirst). It holds none here, so the registered runtime is taken.
    Result<EngineEntry> engine = open_engine(SystemRuntimeRegistry{}, folder_.path());
    ASSERT_TRUE(engine.ok()) << engine.error().message;
    // Kept for the whole test, so ProcessFailuresLeaveTheDocumentedState can make further
    // environments from the same entry.
    engine_.emplace(std::move(engine).value());
    bool called = false;
    auto environment_done =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [&](HRESULT result, ICoreWebView2Environment* created) {
              called = true;
              EXPECT_EQ(result, S_OK);
              environment_ = ComRef<ICoreWebView2Environment>::retain(created);
              return S_OK;
            });
    ComRef<ICoreWebView2EnvironmentOptions> options = make_com_object<EnvironmentOptions>();
    ASSERT_EQ(engine_->create_environment((folder_.path() / L"data").wstring(), options.get(),
                                          environment_done.get()),
              S_OK);
    // Completion must come later from the message loop; a handler run inside create_environment
    // fails here.
    EXPECT_FALSE(called) << "the handler ran inside the call";
    ASSERT_TRUE(pump_until([&] { return called; }));
    ASSERT_TRUE(environment_);
    // The same flag is reused for the controller's completion.
    called = false;
    auto controller_done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [&](HRESULT result, ICoreWebView2Controller* created) {
          called = true;
          EXPECT_EQ(result, S_OK);
          controller_ = ComRef<ICoreWebView2Controller>::retain(created);
          return S_OK;
        });
    // The parent is the message-only host window from SetUp.
    ASSERT_EQ(environment_->CreateCoreWebView2Controller(window_, controller_done.get()), S_OK);
    EXPECT_FALSE(called);
    ASSERT_TRUE(pump_until([&] { return called; }));
    ASSERT_TRUE(controller_);
    ASSERT_EQ(controller_->get_CoreWebView2(webview_.put()), S_OK);
    ASSERT_TRUE(webview_);
  }

  // Counts NavigationCompleted, with success, from now on.
  void watch_navigations() {
    // The token is not kept: the handler stays registered until the web view goes.
    EventRegistrationToken token{};
    // Appends one entry per completion, in order, so tests index completed_ by how many
    // navigations have finished.
    auto handler = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
          BOOL success = FALSE;
          // The result is not checked; success stays FALSE if the call fails.
          args->get_IsSuccess(&success);
          completed_.push_back(success != FALSE);
          return S_OK;
        });
    ASSERT_EQ(webview_->add_NavigationCompleted(handler.get(), &token), S_OK);
  }

  // The web view's current Source; CoTaskText owns the returned string.
  std::wstring source() const {
    CoTaskText text;
    webview_->get_Source(text.put());
    return std::wstring(text.view());
  }

  // Static members are shared by every test in the process; the members below are per test.
  static inline std::unique_ptr<qv::testing::TempDir> suite_folder_;
  static inline std::filesystem::path record_;
  qv::testing::TempDir folder_;
  HWND window_ = nullptr;
  std::optional<EngineEntry> engine_;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> webview_;
  // Filled only after watch_navigations().
  std::vector<bool> completed_;
};
// The full path in one test: real registry lookup, environment, controller, own-origin load, a
// navigation script, and a message in with its answer out.
TEST_F(StandinEngine, RunsThroughTheRealLookup) {
  // The elapsed times are printed, never asserted.
  const auto started = std::chrono::steady_clock::now();
  const Result<EngineEntry> engine = open_engine(SystemRuntimeRegistry{}, folder_.path());
  ASSERT_TRUE(engine.ok()) << engine.error().message;
  // runtime() has a value because the registered runtime was chosen, not a loader beside the
  // program.
  ASSERT_TRUE(engine->runtime().has_value());
  EXPECT_EQ(engine->runtime()->channel, L"stable");
  EXPECT_EQ(engine->runtime()->root, RegistryRoot::LocalMachine);
  EXPECT_EQ(engine->runtime()->version, L"120.0.2210.91");

  // The environment.
  ComRef<ICoreWebView2Environment> environment;
  // E_PENDING marks "handler not yet called", as distinct from any result the handler receives.
  HRESULT environment_result = E_PENDING;
  bool called = false;
  auto environment_done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT result, ICoreWebView2Environment* created) {
        called = true;
        environment_result = result;
        environment = ComRef<ICoreWebView2Environment>::retain(created);
        return S_OK;
      });
  ComRef<ICoreWebView2EnvironmentOptions> options = make_com_object<EnvironmentOptions>();
  const std::filesystem::path user_data = folder_.path() / L"data";
  ASSERT_EQ(engine->create_environment(user_data.wstring(), options.get(), environment_done.get()),
            S_OK);
  EXPECT_FALSE(called) << "the handler ran inside the call";
  ASSERT_TRUE(pump_until([&] { return called; }));
  ASSERT_EQ(environment_result, S_OK);
  ASSERT_TRUE(environment);
  EXPECT_TRUE(std::filesystem::exists(user_data / L"EBWebView"));
  CoTaskText version;
  ASSERT_EQ(environment->get_BrowserVersionString(version.put()), S_OK);
  EXPECT_EQ(version.view(), L"120.0.2210.91");

  // The controller in our window, and its web view.
  ComRef<ICoreWebView2Controller> controller;
  called = false;
  auto controller_done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](HRESULT result, ICoreWebView2Controller* created) {
        called = true;
        EXPECT_EQ(result, S_OK);
        controller = ComRef<ICoreWebView2Controller>::retain(created);
        return S_OK;
      });
  ASSERT_EQ(environment->CreateCoreWebView2Controller(window_, controller_done.get()), S_OK);
  EXPECT_FALSE(called);
  ASSERT_TRUE(pump_until([&] { return called; }));
  ASSERT_TRUE(controller);
  ComRef<ICoreWebView2> webview;
  ASSERT_EQ(controller->get_CoreWebView2(webview.put()), S_OK);
  ASSERT_TRUE(webview);
  ASSERT_EQ(controller->put_Bounds(RECT{0, 0, 640, 480}), S_OK);
  std::printf("lookup to web view: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));

  // The own origin, served by us through WebResourceRequested.
  std::vector<std::wstring> requested;
  // One token is reused for every registration below; none of the handlers is removed.
  EventRegistrationToken token{};
  // '*' matches any run of characters, so every address under the own origin is filtered.
  // CONTEXT_ALL covers documents and scripts alike.
  ASSERT_EQ(webview->AddWebResourceRequestedFilter(L"http://app.localhost/*",
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            S_OK);
  // Picks the body by extension: ".js" gets a one-line script and anything else the own page, each
  // with a matching Content-Type.
  auto serve = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComRef<ICoreWebView2WebResourceRequest> request;
        args->get_Request(request.put());
        CoTaskText uri;
        request->get_Uri(uri.put());
        requested.emplace_back(uri.view());
        const std::string body =
            uri.view().ends_with(L".js") ? std::string("console.log(1)") : to_utf8(kOwnPage);
        // SHCreateMemStream copies the bytes into the new stream, so `body` may end with the
        // lambda.
        ComRef<IStream> stream = ComRef<IStream>::adopt(::SHCreateMemStream(
            reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
        ComRef<ICoreWebView2WebResourceResponse> response;
        environment->CreateWebResourceResponse(stream.get(), 200, L"OK",
                                               uri.view().ends_with(L".js")
                                                   ? L"Content-Type: text/javascript"
                                                   : L"Content-Type: text/html",
                                               response.put());
        // Answered synchronously, without a deferral.
        args->put_Response(response.get());
        return S_OK;
      });
  ASSERT_EQ(webview->add_WebResourceRequested(serve.get(), &token), S_OK);
  // Navigation id and success for each NavigationCompleted, in arrival order.
  std::vector<std::pair<UINT64, BOOL>> completed;
  auto on_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        UINT64 id = 0;
        BOOL success = FALSE;
        args->get_NavigationId(&id);
        args->get_IsSuccess(&success);
        completed.emplace_back(id, success);
        return S_OK;
      });
  ASSERT_EQ(webview->add_NavigationCompleted(on_completed.get(), &token), S_OK);

  ASSERT_EQ(webview->Navigate(L"http://app.localhost/index.html"), S_OK);
  // Navigate raises nothing inside the call.
  EXPECT_TRUE(completed.empty());
  // One completion covers the document and the script it names.
  ASSERT_TRUE(pump_until([&] { return completed.size() == 1; }));
  EXPECT_TRUE(completed[0].second);
  EXPECT_EQ(requested, (std::vector<std::wstring>{L"http://app.localhost/index.html",
                                                  L"http://app.localhost/app.js"}));
  CoTaskText source, title;
  webview->get_Source(source.put());
  EXPECT_EQ(source.view(), L"http://app.localhost/index.html");
  webview->get_DocumentTitle(title.put());
  EXPECT_EQ(title.view(), L"Own page");

  // The launcher's navigation script: answered "null", then carried out.
  std::wstring script_result;
  // A null JSON pointer is recorded as "(none)", so a missing result can be told apart from the
  // text "null".
  auto script_done =
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT, LPCWSTR json) {
        script_result = json ? json : L"(none)";
        return S_OK;
      });
  // location.replace is carried out as a navigation; the script's own result is answered first.
  ASSERT_EQ(webview->ExecuteScript(L"window.location.replace('http://app.localhost/next.html')",
                                   script_done.get()),
            S_OK);
  ASSERT_TRUE(pump_until([&] { return completed.size() == 2; }));
  EXPECT_EQ(script_result, L"null");
  EXPECT_TRUE(completed[1].second);
  // The serve handler answers next.html with kOwnPage too, so that page's app.js is again the last
  // request.
  EXPECT_EQ(requested.back(), L"http://app.localhost/app.js");

  // A page message in, with the Source the test chose, and our answer out.
  std::wstring message_source, message_json;
  // Records the incoming Source and JSON, then answers; the control channel's "answer" command
  // reports that reply.
  auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        CoTaskText from, json;
        args->get_Source(from.put());
        args->get_WebMessageAsJson(json.put());
        message_source = from.view();
        message_json = json.view();
        sender->PostWebMessageAsJson(L"{\"id\":7,\"ok\":true}");
        return S_OK;
      });
  ASSERT_EQ(webview->add_WebMessageReceived(on_message.get(), &token), S_OK);
  const unsigned port = control_port();
  ASSERT_NE(port, 0u);
  // A liveness check on the channel before the timed round trip.
  EXPECT_EQ(control(port, "ping"), "ok pong");
  const auto sent = std::chrono::steady_clock::now();
  // The message command returns "ok" only after this thread's pump has run the handler, so
  // message_source is set by the next check.
  EXPECT_EQ(
      control(port, "message http://127.0.0.1:3000/ {\"cmd\":\"plugin:app|version\",\"id\":7}"),
      "ok");
  const std::string answer = control(port, "answer 10000");
  // Covers both the message command and the command that collects the answer.
  const auto round_trip = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(message_source, L"http://127.0.0.1:3000/");
  EXPECT_EQ(message_json, L"{\"cmd\":\"plugin:app|version\",\"id\":7}");
  // The posted JSON appears as an escaped string inside the channel's JSON answer.
  EXPECT_NE(answer.find("\"json\":\"{\\\"id\\\":7,\\\"ok\\\":true}\""), std::string::npos)
      << answer;
  EXPECT_NE(answer.find("\"delivered\":true"), std::string::npos) << answer;
  std::printf("stand-in message round trip: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(round_trip).count()));

  // The record names what was asked, in order.
  const std::string record = qv::testing::read_file(record_);
  // Each fragment must appear somewhere in the record; this loop checks presence, not position.
  for (const char* expected :
       {"\"event\":\"environment\"", "\"event\":\"controller\",\"created\":true",
        "\"event\":\"resource_filter\",\"uri\":\"http://app.localhost/*\"",
        "\"event\":\"navigation_starting\"",
        "\"event\":\"resource\",\"uri\":\"http://app.localhost/index.html\"", "\"problems\":[]",
        "\"effect\":\"navigate\"", "\"event\":\"message_in\"", "\"event\":\"message_out\""}) {
    EXPECT_NE(record.find(expected), std::string::npos) << expected;
  }
  // `"problems":["` would begin a non-empty problems list; none may appear in the whole record.
  EXPECT_EQ(record.find("\"problems\":[\""), std::string::npos) << record;

  // After Close, the web view refuses calls with ERROR_INVALID_STATE.
  ASSERT_EQ(controller->Close(), S_OK);
  EXPECT_EQ(webview->Navigate(L"http://app.localhost/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

TEST_F(StandinEngine, LoadsServerPagesAndFollowsTheControlChannel) {
  // Assertions inside a helper only return from the helper; ASSERT_NO_FATAL_FAILURE stops the test
  // too.
  ASSERT_NO_FATAL_FAILURE(start_web_view());
  watch_navigations();
  const unsigned port = control_port();
  ASSERT_NE(port, 0u);

  // A server page, really fetched over TCP.
  OnePageServer server;
  // With its trailing slash, the URL must equal Source exactly.
  const std::wstring server_url = L"http://127.0.0.1:" + std::to_wstring(server.port()) + L"/";
  // No completion handler: only the navigation the script causes matters here.
  ASSERT_EQ(
      webview_->ExecuteScript((L"window.location.replace('" + server_url + L"')").c_str(), nullptr),
      S_OK);
  ASSERT_TRUE(pump_until([&] { return completed_.size() == 1; }));
  EXPECT_TRUE(completed_[0]);
  EXPECT_EQ(source(), server_url);
  // rfind with position 0 is a prefix test: the request must begin with its GET line.
  EXPECT_EQ(server.request().rfind("GET / HTTP/1.1\r\n", 0), 0u) << server.request();
  CoTaskText title;
  webview_->get_DocumentTitle(title.put());
  EXPECT_EQ(title.view(), L"Server page");
  // The fetch must report a length of 31, the de-chunked body (17 + 14 bytes), not the bytes on
  // the wire.
  EXPECT_NE(control(port, "wait 10000 1 fetch \"status\":200").find("\"length\":31"),
            std::string::npos);

  // A written document replaces the page where it is.
  ASSERT_EQ(
      webview_->ExecuteScript(L"document.open(); document.write('<title>Down</title>it\\'s down'); "
                              L"document.close();",
                              nullptr),
      S_OK);
  // The C++ literal's `\\'` is `\'` in the script and a plain `'` in the written HTML the record
  // reports.
  const std::string written = control(port, "wait 10000 1 document_written");
  EXPECT_NE(written.find("\"html\":\"<title>Down</title>it's down\""), std::string::npos)
      << written;
  // document.write replaces the content but not the address.
  EXPECT_EQ(source(), server_url);

  // An own-origin answer given later, through a deferral.
  ASSERT_EQ(webview_->AddWebResourceRequestedFilter(L"http://app.localhost/*",
                                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            S_OK);
  // `waiting` keeps the event arguments alive while their deferral is outstanding.
  ComRef<ICoreWebView2WebResourceRequestedEventArgs> waiting;
  ComRef<ICoreWebView2Deferral> deferral;
  // Only the first own-origin request is deferred; later ones are answered at once (see below).
  bool defer = true;
  EventRegistrationToken token{};
  auto serve = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComRef<IStream> stream = ComRef<IStream>::adopt(
            ::SHCreateMemStream(reinterpret_cast<const BYTE*>("<title>Own</title>"), 18));
        ComRef<ICoreWebView2WebResourceResponse> response;
        environment_->CreateWebResourceResponse(stream.get(), 200, L"OK",
                                                L"Content-Type: text/html\r\nContent-Length: 18",
                                                response.put());
        if (!defer) return args->put_Response(response.get());
        // The arguments are retained first, so they stay alive after the handler returns while the
        // deferral waits.
        waiting = ComRef<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
        args->GetDeferral(deferral.put());
        // The response is set now, but the navigation must not go on until Complete is called.
        args->put_Response(response.get());
        return S_OK;
      });
  ASSERT_EQ(webview_->add_WebResourceRequested(serve.get(), &token), S_OK);
  ASSERT_EQ(webview_->Navigate(L"http://app.localhost/"), S_OK);
  // Waits until the handler has taken the deferral.
  ASSERT_TRUE(pump_until([&] { return static_cast<bool>(deferral); }));
  for (int i = 0; i < 5; ++i) pump_until([] { return true; });
  // Still only the server page's completion: the own-origin load waits on the deferral.
  EXPECT_EQ(completed_.size(), 1u) << "finished before the deferral was completed";
  ASSERT_EQ(deferral->Complete(), S_OK);
  ASSERT_TRUE(pump_until([&] { return completed_.size() == 2; }));
  EXPECT_TRUE(completed_[1]);
  // The record's resource line for this request must show it was deferred and list no problems.
  EXPECT_NE(control(port, "wait 10000 1 resource \"deferred\":true").find("\"problems\":[]"),
            std::string::npos);
  defer = false;

  // The main frame commits the own origin; a message whose Source is the server page arrives
  // before the navigation completes, and the answer to it reaches no document.
  std::wstring seen_source, shown_source;
  // Compares the message's own Source with what the web view shows when the message arrives.
  auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        CoTaskText from, shown;
        args->get_Source(from.put());
        sender->get_Source(shown.put());
        seen_source = from.view();
        shown_source = shown.view();
        sender->PostWebMessageAsJson(L"{\"id\":1}");
        return S_OK;
      });
  ASSERT_EQ(webview_->add_WebMessageReceived(on_message.get(), &token), S_OK);
  // Commits the own origin and holds the navigation before NavigationCompleted; the reply begins
  // with "ok ".
  EXPECT_EQ(control(port, "commit http://app.localhost/").rfind("ok ", 0), 0u);
  EXPECT_NE(control(port, "state").find("\"held\":true"), std::string::npos);
  // A message stamped with the old server page arrives after the own origin committed, so the
  // sender already reports the new Source.
  EXPECT_EQ(control(port, "message " + to_utf8(server_url) + " {\"id\":1}"), "ok");
  EXPECT_EQ(seen_source, server_url);
  EXPECT_EQ(shown_source, L"http://app.localhost/");
  // The answer goes to a document that is no longer shown, so it is not delivered.
  EXPECT_NE(control(port, "answer 10000").find("\"delivered\":false"), std::string::npos);
  // The held navigation has not completed yet.
  EXPECT_EQ(completed_.size(), 2u);
  // Releases the held navigation, which then raises NavigationCompleted from the loop.
  EXPECT_EQ(control(port, "complete"), "ok");
  ASSERT_TRUE(pump_until([&] { return completed_.size() == 3; }));
  // Once released, nothing is held, so a second complete is an error.
  EXPECT_EQ(control(port, "complete"), "error no navigation is held");
  // "-" sends from the shown document, so its Source is the own origin and the answer reaches it.
  EXPECT_EQ(control(port, "message - {\"id\":2}"), "ok");
  EXPECT_EQ(seen_source, L"http://app.localhost/");
  EXPECT_NE(control(port, "answer 10000").find("\"delivered\":true"), std::string::npos);

  // Popups and permission requests, as the host answers them.
  auto on_popup = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args->put_Handled(TRUE);
      });
  ASSERT_EQ(webview_->add_NewWindowRequested(on_popup.get(), &token), S_OK);
  EXPECT_NE(control(port, "popup http://app.localhost/other").find("\"popup_opened\":false"),
            std::string::npos);
  auto on_permission = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
      });
  ASSERT_EQ(webview_->add_PermissionRequested(on_permission.get(), &token), S_OK);
  // 2 is COREWEBVIEW2_PERMISSION_STATE_DENY's value in the runtime's enum, the state the handler
  // set.
  EXPECT_NE(control(port, "permission 2 http://app.localhost/").find("\"state\":2"),
            std::string::npos);

  // What the error page's button does: the page loads again.
  EXPECT_EQ(control(port, "reload").rfind("ok ", 0), 0u);
  // The reload counts as a fourth navigation and succeeds.
  ASSERT_TRUE(pump_until([&] { return completed_.size() == 4; }));
  EXPECT_TRUE(completed_[3]);
  EXPECT_EQ(control(port, "nonsense").rfind("error unknown command", 0), 0u);
}

// Must run before any environment exists in its process, or something else could be holding the
// DLL.
TEST_F(StandinEngine, TheChosenEngineStaysLoadedAfterItsEntryIsGone) {
  // Run alone in its process, before any environment: nothing else holds the DLL.
  std::filesystem::path dll;
  {
    // The scope ends the entry before the second check.
    const Result<EngineEntry> engine = open_engine(SystemRuntimeRegistry{}, folder_.path());
    ASSERT_TRUE(engine.ok()) << engine.error().message;
    dll = engine->dll_path();
    ASSERT_NE(::GetModuleHandleW(dll.c_str()), nullptr);
  }
  // The engine's objects may outlive the entry and run its code: it must not be unloaded.
  EXPECT_NE(::GetModuleHandleW(dll.c_str()), nullptr) << dll.string();
}

TEST_F(StandinEngine, ALoaderBesideTheProgramComesFirst) {
  // The stand-in exports the loader's function too; copied as WebView2Loader.dll it is one.
  wchar_t program[MAX_PATH];
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::filesystem::path built = std::filesystem::path(program).parent_path() /
                                      L"standin_engine" / L"EmbeddedBrowserWebView.dll";
  ASSERT_TRUE(std::filesystem::exists(built)) << built.string();
  // copy_file fails if the target exists; folder_ is new for each test.
  std::filesystem::copy_file(built, folder_.path() / kLoaderDllName);

  const Result<EngineEntry> engine = open_engine(SystemRuntimeRegistry{}, folder_.path());
  ASSERT_TRUE(engine.ok()) << engine.error().message;
  // A loader in the program's folder is taken before the registered runtime, so runtime() is
  // empty.
  EXPECT_FALSE(engine->runtime().has_value()) << "the installed runtime was taken instead";
  EXPECT_EQ(engine->dll_path(), folder_.path() / kLoaderDllName);
  bool called = false;
  HRESULT result = E_PENDING;
  auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT hr, ICoreWebView2Environment* created) {
        called = true;
        result = hr;
        // An environment must come with the result.
        EXPECT_NE(created, nullptr);
        return S_OK;
      });
  ComRef<ICoreWebView2EnvironmentOptions> options = make_com_object<EnvironmentOptions>();
  ASSERT_EQ(
      engine->create_environment((folder_.path() / L"data").wstring(), options.get(), done.get()),
      S_OK);
  ASSERT_TRUE(pump_until([&] { return called; }));
  EXPECT_EQ(result, S_OK);
}

// The engine's processes failing, as the control channel raises them: ProcessFailed comes later
// from the loop; a render process failure leaves a page that can send nothing until a new
// navigation; a browser process exit closes the web view and its controller for good; and the
// next environment can be made to fail.
TEST_F(StandinEngine, ProcessFailuresLeaveTheDocumentedState) {
  ASSERT_NO_FATAL_FAILURE(start_web_view());
  watch_navigations();
  const unsigned port = control_port();
  ASSERT_NE(port, 0u);
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failed;
  EventRegistrationToken token{};
  // Records each failure kind in order.
  auto on_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        EXPECT_EQ(args->get_ProcessFailedKind(&kind), S_OK);
        failed.push_back(kind);
        return S_OK;
      });
  ASSERT_EQ(webview_->add_ProcessFailed(on_failed.get(), &token), S_OK);
  int messages = 0;
  // Counts messages that reach the host.
  auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) {
        ++messages;
        return S_OK;
      });
  ASSERT_EQ(webview_->add_WebMessageReceived(on_message.get(), &token), S_OK);
  // Sent from the shown document ("-"), as the page's own call.
  const std::string page_call = "message - {\"cmd\":\"plugin:app|version\",\"id\":1}";

  // Both render failures must leave the same state, so each runs the same steps.
  for (const char* kind : {"render-exited", "render-unresponsive"}) {
    SCOPED_TRACE(kind);
    // Each OnePageServer answers one request, so every load needs a new one.
    OnePageServer server;
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server.port()) + L"/";
    // The baseline completion count for this round.
    const std::size_t loads = completed_.size();
    ASSERT_EQ(webview_->Navigate(url.c_str()), S_OK);
    ASSERT_TRUE(pump_until([&] { return completed_.size() == loads + 1; }));
    const std::size_t failures = failed.size();
    EXPECT_EQ(control(port, std::string("fail-process ") + kind), "ok");
    // ProcessFailed arrives later from the loop, not inside the control command.
    ASSERT_TRUE(pump_until([&] { return failed.size() == failures + 1; }));
    EXPECT_EQ(failed.back(), std::string_view(kind) == "render-exited"
                                 ? COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                                 : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    EXPECT_EQ(source(), url) << "the failed page's address stays";
    const int before = messages;
    EXPECT_EQ(control(port, page_call), "ok");
    // The command still answers "ok", but no handler sees a message from a page whose process is
    // gone.
    EXPECT_EQ(messages, before) << "a page whose process is gone sent a message";
    // The reload the engine expects brings a live page back.
    OnePageServer again;
    const std::wstring again_url = L"http://127.0.0.1:" + std::to_wstring(again.port()) + L"/";
    ASSERT_EQ(webview_->Navigate(again_url.c_str()), S_OK);
    ASSERT_TRUE(pump_until([&] { return completed_.size() == loads + 2; }));
    EXPECT_EQ(control(port, page_call), "ok");
    // After the new load, exactly one message gets through.
    EXPECT_EQ(messages, before + 1);
  }

  // A browser exit closes the web view and its controller before the event is raised.
  EXPECT_EQ(control(port, "fail-process browser-exited"), "ok");
  // Closed at once, before the event: the web view and its controller refuse every call.
  EXPECT_EQ(webview_->Navigate(L"http://127.0.0.1:1/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_EQ(controller_->put_Bounds(RECT{0, 0, 10, 10}), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  // Three failures in all: the two render failures and this exit.
  ASSERT_TRUE(pump_until([&] { return failed.size() == 3; }));
  EXPECT_EQ(failed.back(), COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);

  // A new environment, made to fail once.
  EXPECT_EQ(control(port, "fail-next-environment 8007139f"), "ok");
  // Only the first environment after the command fails, with the given HRESULT; the next one
  // succeeds.
  for (const HRESULT expected : {static_cast<HRESULT>(0x8007139F), S_OK}) {
    HRESULT result = E_PENDING;
    auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT made, ICoreWebView2Environment*) {
          result = made;
          return S_OK;
        });
    ComRef<ICoreWebView2EnvironmentOptions> options = make_com_object<EnvironmentOptions>();
    // The same entry as before the browser exit; a new environment can still be made from it.
    ASSERT_EQ(engine_->create_environment((folder_.path() / L"data").wstring(), options.get(),
                                          done.get()),
              S_OK);
    // E_PENDING again marks "not yet called".
    ASSERT_TRUE(pump_until([&] { return result != E_PENDING; }));
    EXPECT_EQ(result, expected);
  }
}

}  // namespace
}  // namespace qv::shell::win32
