/*
 * Answers a host's request for an engine environment the way the engine does. start_environment
 * checks the handler, the thread's apartment and any options, then prepares and probes the user
 * data folder and writes one record line. It then pins this DLL, hands the calling thread's UI
 * queue to the engine state and starts the control channel, and only then posts the outcome to
 * that queue: a folder failure, an injected failure or a new StandinEnvironment. The environment
 * makes controllers the same way, so every completion handler runs later from the queue, never
 * inside the call that asked for it.
 */
#include "environment.h"

#include <filesystem>
#include <fstream>

#include "control_channel.h"
#include "controller.h"
#include "engine_state.h"
#include "engine_timing.h"
#include "json_text.h"
#include "platform/win/wide_text.h"
#include "process_failures.h"
#include "record.h"

namespace qv::standin {
namespace {

using platform::win::to_utf8;

// The address of this very function picks out the module that holds it (this DLL, not the
// program), and the unchanged-refcount flag means no FreeLibrary is owed; if the lookup fails the
// length is 0 and the path is empty.
std::filesystem::path this_module_path() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&this_module_path)), &module);
  wchar_t path[MAX_PATH * 2];
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH * 2);
  return std::filesystem::path(std::wstring(path, length));
}

// The version folder the runtime's DLL sits in: <version>\EBWebView\x64\the.dll.
std::wstring installed_version() {
  const std::filesystem::path dll = this_module_path();
  const std::filesystem::path version = dll.parent_path().parent_path().parent_path().filename();
  return version.empty() ? L"0.0.0.0" : version.wstring();
}

// A null module asks for the process's executable, which names the default user data folder.
std::filesystem::path program_path() {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  return std::filesystem::path(std::wstring(path, length));
}

bool on_single_threaded_apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  // A thread that never initialised COM fails here and counts as not single-threaded, so
  // start_environment refuses it with RPC_E_CHANGED_MODE, as it does a multithreaded apartment.
  if (FAILED(::CoGetApartmentType(&type, &qualifier))) return false;
  return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}

// A folder and its missing parents, failing with the Win32 code as the engine reports it
// (std::filesystem's errors here carry errno values, which read as other Win32 codes).
HRESULT make_folders(const std::filesystem::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A plain file where the folder should be is reported as ERROR_ALREADY_EXISTS rather than
    // overwritten.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_OK
                                                        : HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  }
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    const HRESULT parent = make_folders(folder.parent_path());
    if (FAILED(parent)) return parent;
  }
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
    const DWORD error = ::GetLastError();
    // Another creator may make the folder between the attribute check and this call; that race is
    // not an error.
    if (error != ERROR_ALREADY_EXISTS) return HRESULT_FROM_WIN32(error);
  }
  return S_OK;
}

// The engine keeps its profile in <user data folder>\EBWebView and fails without write access.
HRESULT prepare_user_data_folder(const std::filesystem::path& folder) {
  const HRESULT made = make_folders(folder / L"EBWebView");
  if (FAILED(made)) return made;
  // The probe file is rewritten on every start, so its success shows write access now, not at some
  // earlier run.
  std::ofstream probe(folder / L"EBWebView" / L"standin-engine-was-here");
  // Any failure to open the probe is reported as access denied, whatever its real cause.
  if (!probe) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  probe << "The stand-in test engine used this folder.\n";
  return S_OK;
}

}  // namespace

HRESULT StandinEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  // The retained reference keeps the handler alive inside the posted lambda after this call
  // returns.
  auto done = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
  if (!::IsWindow(parent)) {
    // An invalid parent is recorded without a result code, and its completion is posted at once,
    // without the controller delay.
    Record::instance().add(JsonLine("controller").boolean("created", false).str());
    queue_->post(
        [done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr); });
    return S_OK;
  }
  EngineTiming& timing = EngineTiming::instance();
  // The engine's controller creation fails in the field (0x8007139F, 0x80080005): the handler
  // gets the code and no controller.
  if (const std::optional<HRESULT> failure = timing.take_controller_failure()) {
    Record::instance().add(
        JsonLine("controller").boolean("created", false).number("result", *failure).str());
    post_after(queue_, timing.controller_delay(),
               [done, code = *failure] { done->Invoke(code, nullptr); });
    return S_OK;
  }
  // The controller exists and is recorded as created now; the lambda's reference keeps it alive
  // until the delayed Invoke hands it over.
  ComRef<ICoreWebView2Controller> controller = make_com_object<StandinController>(queue_, parent);
  Record::instance().add(JsonLine("controller").boolean("created", true).str());
  post_after(queue_, timing.controller_delay(),
             [done, controller] { done->Invoke(S_OK, controller.get()); });
  return S_OK;
}

HRESULT StandinEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) {
  // A null reason or header block becomes empty text; the content stream is retained as given,
  // even when null, and detach passes the single reference to the caller.
  if (!response) return E_POINTER;
  *response =
      make_com_object<Response>(ComRef<IStream>::retain(content), status, reason ? reason : L"",
                                parse_header_block(headers ? headers : L""))
          .detach();
  return S_OK;
}

HRESULT StandinEnvironment::get_BrowserVersionString(LPWSTR* version) {
  // version_ is the folder name installed_version found, or 0.0.0.0.
  return co_task_copy(version_, version);
}

HRESULT start_environment(PCWSTR user_data_folder, IUnknown* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // These two refusals return at once and never invoke the handler.
  if (!handler) return E_POINTER;
  if (!on_single_threaded_apartment()) return RPC_E_CHANGED_MODE;

  // Fields are added to this one line as they are learned, and it is written only once the folder
  // result is known.
  JsonLine line("environment");
  if (options) {
    ComRef<ICoreWebView2EnvironmentOptions> given =
        ComRef<IUnknown>::retain(options).query<ICoreWebView2EnvironmentOptions>();
    // Options that do not answer for this interface are ignored, and no option fields are
    // recorded.
    if (given) {
      CoTaskText target, arguments, language;
      // A missing target version is refused before any folder is made or anything else is started.
      if (FAILED(given->get_TargetCompatibleBrowserVersion(target.put())) || !target.has_value()) {
        Record::instance().add(JsonLine("environment").text("refused", "no target version").str());
        return E_INVALIDARG;
      }
      given->get_AdditionalBrowserArguments(arguments.put());
      given->get_Language(language.put());
      line.text("target_version", to_utf8(target.view()))
          .text("arguments", to_utf8(arguments.view()))
          .text("language", to_utf8(language.view()));
    }
  }
  // With no folder given, C:\app\host.exe gets C:\app\host.exe.WebView2.
  std::filesystem::path folder =
      user_data_folder && *user_data_folder
          ? std::filesystem::path(user_data_folder)
          : std::filesystem::path(program_path().wstring() + L".WebView2");
  // A folder failure is only recorded here; the engine state and control channel still start
  // before the failure is posted below.
  const HRESULT folder_result = prepare_user_data_folder(folder);
  const std::wstring version = installed_version();
  line.text("user_data_folder", to_utf8(folder.wstring()))
      .text("version", to_utf8(version))
      .number("result", folder_result);
  Record::instance().add(line.str());

  // Its listener and fetch threads run its code until the process ends: never unloaded.
  HMODULE pinned = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&start_environment)),
                       &pinned);

  // Every completion posted from here runs on this thread's message loop, which the host must pump
  // to hear back.
  std::shared_ptr<UiQueue> queue = UiQueue::of_this_thread();
  EngineState::instance().set_ui(queue);
  start_control_channel();
  auto done = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
  if (FAILED(folder_result)) {
    queue->post([done, folder_result] { done->Invoke(folder_result, nullptr); });
    return S_OK;
  }
  // The injected failure is taken only after the folder succeeded, so a folder failure leaves it
  // armed for the next creation.
  if (const HRESULT injected = take_environment_failure(); FAILED(injected)) {
    Record::instance().add(JsonLine("environment").number("injected_failure", injected).str());
    queue->post([done, injected] { done->Invoke(injected, nullptr); });
    return S_OK;
  }
  ComRef<ICoreWebView2Environment> environment =
      make_com_object<StandinEnvironment>(queue, version);
  queue->post([done, environment] { done->Invoke(S_OK, environment.get()); });
  return S_OK;
}

}  // namespace qv::standin
