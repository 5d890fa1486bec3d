/*
 * Keeps one launcher per name in the user's session on Windows. The first start creates a named
 * mutex and, once serve runs, a message-only window whose class is named after the program. Later
 * starts find that window and send their command line in a WM_COPYDATA message, whose result says
 * whether it was taken. serve's thread registers the class, makes the window, lends it the handler
 * through GWLP_USERDATA and pumps messages. The State destructor posts WM_CLOSE, which leads to
 * WM_DESTROY and a quit message that ends the pump, then joins the thread.
 */
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "platform/single_instance.h"
#include "platform/thread.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"

namespace qv::platform {

namespace {

constexpr std::wstring_view kMutexPrefix = L"Local\\";
constexpr std::wstring_view kMutexSuffix = L".launcher";
constexpr std::wstring_view kClassSuffix = L".hand-over";
// Marks our WM_COPYDATA among any other that reaches the window.
constexpr ULONG_PTR kHandOverTag = 0x51564831;  // "QVH1"
// The window procedure's result for a taken command line; 0 means not taken.
constexpr LRESULT kTaken = 1;
constexpr std::chrono::milliseconds kRetryPause{50};
constexpr UINT kAnswerTimeoutMs = 5000;

// For example, name "qv" gives Local\qv.launcher.
std::wstring mutex_name(std::string_view name) {
  return std::wstring(kMutexPrefix) + win::to_wide(name) + std::wstring(kMutexSuffix);
}

std::wstring class_name(std::string_view name) {
  return win::to_wide(name) + std::wstring(kClassSuffix);
}

IoError with_context(const std::string& what, DWORD code) {
  return IoError::own(what + ": " + io_error_text(IoError::from_os(static_cast<int>(code))));
}

// One try at handing over: true when the first launcher's window took the command line.
bool try_hand_over(const std::wstring& window_class, const std::string& payload) {
  // HWND_MESSAGE limits the search to message-only windows, the kind that serve makes.
  const HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, window_class.c_str(), nullptr);
  if (window == nullptr) return false;  // the first launcher is not receiving yet
  DWORD first_pid = 0;
  ::GetWindowThreadProcessId(window, &first_pid);
  // The first launcher shows its window on our behalf: let it come to the front.
  if (first_pid != 0) (void)::AllowSetForegroundWindow(first_pid);
  COPYDATASTRUCT data{};
  data.dwData = kHandOverTag;
  data.cbData = static_cast<DWORD>(payload.size());
  // The const_cast only fits the struct's field; receiver_procedure only reads the bytes.
  data.lpData = const_cast<char*>(payload.data());
  DWORD_PTR answer = 0;
  // SMTO_ABORTIFHUNG returns at once when the receiving thread is judged hung. sent is 0 on
  // failure or timeout; otherwise answer holds the window procedure's result.
  const LRESULT sent =
      ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer);
  return sent != 0 && answer == static_cast<DWORD_PTR>(kTaken);
}

// Runs on the receiving thread. A WM_COPYDATA reaches the handler only with the tag and at most
// kMaxHandOverBytes; any other one, or one that arrives before the handler pointer is set, is
// answered 0.
LRESULT CALLBACK receiver_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    const auto* handler =
        reinterpret_cast<const HandOverHandler*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (data == nullptr || handler == nullptr || data->dwData != kHandOverTag ||
        data->cbData > kMaxHandOverBytes) {
      return 0;
    }
    // The view is valid only while this message is being handled, as WM_COPYDATA data always is.
    const std::string_view bytes(static_cast<const char*>(data->lpData), data->cbData);
    return (*handler)(decode_hand_over(bytes)) ? kTaken : 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Kept behind a pointer so that its address stays fixed while the thread and the window hold
// pointers into it, whatever moves of FirstInstance happen.
struct FirstInstance::State {
  win::UniqueHandle mutex;  // its existence is the claim
  std::wstring window_class;
  HandOverHandler handler;  // lent to the window for its life
  // Atomic because the thread stores it while the destructor, on another thread, reads it; null
  // until the window exists.
  std::atomic<HWND> window{nullptr};
  ThreadHandle receiver;

  // With no window, no close is posted; the thread has then returned, or never started, so the
  // join does not block.
  ~State() {
    if (const HWND w = window.load()) ::PostMessageW(w, WM_CLOSE, 0, 0);
    if (receiver.joinable()) receiver.join();
  }
};

FirstInstance::FirstInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
FirstInstance::FirstInstance(FirstInstance&&) noexcept = default;
FirstInstance& FirstInstance::operator=(FirstInstance&&) noexcept = default;
FirstInstance::~FirstInstance() = default;

// Waits for the thread's report, so a success means later starts can already find the window.
Result<void, IoError> FirstInstance::serve(HandOverHandler handler) {
  if (state_->receiver.joinable()) return Unexpected{IoError::own("already receiving")};
  state_->handler = std::move(handler);
  // Shared so that the promise lives as long as either the thread or serve needs it.
  auto ready = std::make_shared<std::promise<DWORD>>();
  auto made = ready->get_future();
  State* state = state_.get();  // outlives the thread: its destructor joins it
  auto started = start_thread(ThreadOptions{"hand-over", 0}, [state, ready]() {
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &receiver_procedure;
    wc.hInstance = module;
    wc.lpszClassName = state->window_class.c_str();
    // A class already registered in this process is reused.
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      ready->set_value(::GetLastError());
      return;
    }
    const HWND window = ::CreateWindowExW(0, state->window_class.c_str(), L"", 0, 0, 0, 0, 0,
                                          HWND_MESSAGE, nullptr, module, nullptr);
    if (window == nullptr) {
      ready->set_value(::GetLastError());
      return;
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state->handler));
    state->window = window;
    ready->set_value(ERROR_SUCCESS);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  });
  if (!started) return Unexpected{IoError::own(started.error().message)};
  state_->receiver = std::move(started).value();
  // On failure the thread has already returned, so the join returns at once.
  if (const DWORD error = made.get(); error != ERROR_SUCCESS) {
    state_->receiver.join();
    return Unexpected{with_context("cannot make the hand-over window", error)};
  }
  return {};
}

Result<InstanceClaim, IoError> claim_or_hand_over(std::string_view name,
                                                  const std::vector<std::string>& args,
                                                  std::chrono::milliseconds patience) {
  const auto mutex = mutex_name(name);
  auto window_class = class_name(name);
  const auto payload = encode_hand_over(args);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    win::UniqueHandle handle(::CreateMutexW(nullptr, FALSE, mutex.c_str()));
    // Read at once, as any later call may overwrite the last error.
    const DWORD created = ::GetLastError();
    if (!handle.valid()) {
      return Unexpected{with_context("cannot make " + win::to_utf8(mutex), created)};
    }
    // A newly created mutex means no other launcher holds the claim; the mutex lives until the
    // handle in State closes.
    if (created != ERROR_ALREADY_EXISTS) {
      auto state = std::make_unique<FirstInstance::State>();
      state->mutex = std::move(handle);
      state->window_class = std::move(window_class);
      return InstanceClaim{FirstInstance(std::move(state))};
    }
    // Ours would keep the mutex alive after the first launcher is gone.
    handle.reset();
    // Fails while the first launcher has not yet called serve; the loop then retries until its
    // deadline.
    if (try_hand_over(window_class, payload)) return InstanceClaim{HandedOver{}};
    if (std::chrono::steady_clock::now() >= deadline) {
      return Unexpected{
          IoError::own("another launcher holds " + win::to_utf8(mutex) + " but took no hand-over")};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace qv::platform
