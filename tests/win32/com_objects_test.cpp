// Our COM objects and the smart pointer around them: every reference taken is given back once,
// the last one deletes, and what the engine asks of the options object is always answered.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "shell/win32/co_task_text.h"
#include "shell/win32/com_handlers.h"
#include "shell/win32/com_ref.h"

namespace qv::shell::win32 {
namespace {

using ScriptDone = ICoreWebView2ExecuteScriptCompletedHandler;

// The count an object holds now, read through its own AddRef/Release.
ULONG count_of(IUnknown* object) {
  // AddRef raises the count by one and Release returns the count left, so the pair leaves the
  // object unchanged and yields its current count.
  object->AddRef();
  return object->Release();
}

// A handler whose function owns `token`: its deletion shows as an expired weak_ptr to it.
ComRef<ScriptDone> handler_owning(const std::shared_ptr<int>& token) {
  // The lambda captures token by value, so the handler keeps a copy of the shared_ptr until the
  // handler itself is destroyed.
  return make_handler<ScriptDone>([token](HRESULT, LPCWSTR) { return S_OK; });
}

TEST(ComRef, TakesGivesAndReleasesEachReferenceOnce) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  ComRef<ScriptDone> first = handler_owning(token);
  // Dropping the test's own share leaves the handler's copy as the only thing keeping alive
  // unexpired.
  token.reset();
  ScriptDone* raw = first.get();
  ASSERT_EQ(count_of(raw), 1u);
  {
    ComRef<ScriptDone> copy = first;
    EXPECT_EQ(count_of(raw), 2u);
    // The move hands the reference over without an AddRef, so the count stays at 2 and copy is
    // left empty.
    ComRef<ScriptDone> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(count_of(raw), 2u);
    // retain takes a new reference on a pointer that the ComRef did not own before.
    ComRef<ScriptDone> retained = ComRef<ScriptDone>::retain(raw);
    EXPECT_EQ(count_of(raw), 3u);
  }
  // The end of the block releases moved and retained, while the empty copy releases nothing, so
  // the count goes from 3 back to 1.
  EXPECT_EQ(count_of(raw), 1u);

  // detach hands the reference out; adopt takes it back without a new one.
  ScriptDone* handed = first.detach();
  EXPECT_FALSE(first);
  EXPECT_EQ(count_of(handed), 1u);
  first.attach(handed);
  EXPECT_EQ(count_of(raw), 1u);

  // put() releases what it held before an out-parameter fills it.
  ScriptDone** slot = first.put();
  EXPECT_EQ(*slot, nullptr);
  // first held the last reference, so put() releasing it deletes the handler and the token
  // captured in it.
  EXPECT_TRUE(alive.expired());
}

TEST(ComRef, QueryAnswersImplementedInterfacesOnly) {
  ComRef<ScriptDone> handler = make_handler<ScriptDone>([](HRESULT, LPCWSTR) { return S_OK; });
  ComRef<IUnknown> unknown = handler.query<IUnknown>();
  ASSERT_TRUE(unknown);
  // IUnknown is reached at the same address, and the query added one reference, which gives 2.
  EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(handler.get()));
  EXPECT_EQ(count_of(handler.get()), 2u);
  EXPECT_TRUE(unknown.query<ScriptDone>());
  EXPECT_FALSE(handler.query<ICoreWebView2NavigationCompletedEventHandler>());
  // Querying an empty ComRef gives an empty one.
  EXPECT_FALSE(ComRef<ScriptDone>().query<IUnknown>());
  unknown.reset();
  EXPECT_EQ(count_of(handler.get()), 1u);
}

TEST(ComObject, QueryInterfaceFollowsTheRules) {
  ComRef<ScriptDone> handler = make_handler<ScriptDone>([](HRESULT, LPCWSTR) { return S_OK; });
  // out starts non-null so the test can see that a failing QueryInterface clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(handler->QueryInterface(InterfaceId<ICoreWebView2>::value, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(handler->QueryInterface(InterfaceId<IUnknown>::value, nullptr), E_POINTER);
  // Neither failing call left a reference behind.
  EXPECT_EQ(count_of(handler.get()), 1u);
  ASSERT_EQ(handler->QueryInterface(InterfaceId<ScriptDone>::value, &out), S_OK);
  EXPECT_EQ(out, handler.get());
  // A successful QueryInterface adds a reference that the caller must give back itself.
  static_cast<IUnknown*>(out)->Release();
}

TEST(ComObject, CountsFromManyThreadsAndDeletesOnce) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  ComRef<ScriptDone> handler = handler_owning(token);
  token.reset();
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread works through the raw pointer, so the count moves only through AddRef and
    // Release racing each other.
    threads.emplace_back([raw = handler.get()] {
      for (int i = 0; i < kRounds; ++i) {
        raw->AddRef();
        raw->Release();
      }
      raw->AddRef();  // one kept per thread, given back below
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each of the 8 threads kept one reference, and handler holds its own, which gives 9.
  EXPECT_EQ(count_of(handler.get()), 1u + kThreads);
  for (int t = 0; t < kThreads; ++t) handler->Release();
  // Releasing the eight kept references leaves handler's one, so the object must still exist.
  EXPECT_FALSE(alive.expired());
  handler.reset();
  EXPECT_TRUE(alive.expired());
}

TEST(FunctionHandler, PassesTheArgumentsAndAnswersTheResult) {
  HRESULT seen_error = S_OK;
  std::wstring seen_json;
  ComRef<ScriptDone> handler = make_handler<ScriptDone>([&](HRESULT error, LPCWSTR json) {
    seen_error = error;
    seen_json = json;
    return E_ABORT;
  });
  EXPECT_EQ(handler->Invoke(E_FAIL, L"{\"a\":1}"), E_ABORT);
  EXPECT_EQ(seen_error, E_FAIL);
  EXPECT_EQ(seen_json, L"{\"a\":1}");

  // Event handlers get the sender and the arguments as given.
  ICoreWebView2* seen_sender = nullptr;
  auto event = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs*) {
        seen_sender = sender;
        return S_OK;
      });
  // Any address serves as the sender here, because the handler only stores it and never calls
  // through it.
  auto* sender = reinterpret_cast<ICoreWebView2*>(&seen_json);
  EXPECT_EQ(event->Invoke(sender, nullptr), S_OK);
  EXPECT_EQ(seen_sender, sender);
}

TEST(EnvironmentOptions, TargetVersionIsNeverNull) {
  ComRef<ICoreWebView2EnvironmentOptions> options = make_com_object<EnvironmentOptions>();
  struct Case {
    const wchar_t* put;  // nullptr: nothing put, or a null put
    bool do_put;
    std::wstring_view expected;
  };
  // The cases run in order against one object, so each get sees every put before it; a null or
  // empty put brings back kMinimumRuntimeVersion instead of keeping the earlier value.
  const Case cases[] = {
      {nullptr, false, kMinimumRuntimeVersion},
      {L"120.0.2210.91", true, L"120.0.2210.91"},
      {nullptr, true, kMinimumRuntimeVersion},
      {L"", true, kMinimumRuntimeVersion},
  };
  for (const Case& c : cases) {
    if (c.do_put) {
      ASSERT_EQ(options->put_TargetCompatibleBrowserVersion(c.put), S_OK);
    }
    CoTaskText version;
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(version.put()), S_OK);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version.view(), c.expected);
  }
  EXPECT_EQ(options->get_TargetCompatibleBrowserVersion(nullptr), E_POINTER);
}

TEST(EnvironmentOptions, TextsAndFlagsComeBackAsPut) {
  ComRef<ICoreWebView2EnvironmentOptions> options =
      make_com_object<EnvironmentOptions>(L"--disable-features=msSmartScreenProtection");
  CoTaskText text;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(text.put()), S_OK);
  EXPECT_EQ(text.view(), L"--disable-features=msSmartScreenProtection");
  ASSERT_EQ(options->get_Language(text.put()), S_OK);
  // A language that was never put comes back as empty text, not as null.
  EXPECT_TRUE(text.has_value());
  EXPECT_EQ(text.view(), L"");
  ASSERT_EQ(options->put_Language(L"en-IN"), S_OK);
  ASSERT_EQ(options->get_Language(text.put()), S_OK);
  EXPECT_EQ(text.view(), L"en-IN");
  BOOL allow = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&allow), S_OK);
  // Single sign-on starts off: the getter overwrites allow's TRUE with FALSE.
  EXPECT_FALSE(allow);
  ASSERT_EQ(options->put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE), S_OK);
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&allow), S_OK);
  EXPECT_TRUE(allow);
}

}  // namespace
}  // namespace qv::shell::win32
