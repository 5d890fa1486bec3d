// The declarations in webview2_abi.h against the published interface table: every method sits in
// its vtable slot, and every interface carries its identifier. A method out of place would make
// the engine run a different function than the one we meant, with no compile error.

#include "shell/win32/webview2_abi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace qv::shell::win32 {
namespace {

// The vtable slot of a virtual member function. g++ (the Itanium C++ ABI, also on mingw-w64)
// stores a pointer to a virtual member as 1 + the byte offset of its vtable entry.
template <class C, class F>
int slot_of(F C::*method) {
  // This is the layout g++ gives a pointer to member function: one word holding either a function
  // address or the odd slot value, then the this-adjustment. Copying the member pointer into this
  // struct is how its two parts are read.
  struct Representation {
    // Bit 0 set marks a virtual method. A plain function's address is even, so the bit is clear.
    std::uintptr_t pointer;
    // These are the bytes added to the object pointer before the call. Any nonzero value is
    // treated as a failure below.
    std::ptrdiff_t adjustment;
  } representation;
  // Itanium pointers to member functions are two words, so this holds. With any other size the
  // build stops here rather than letting memcpy copy between objects of different sizes.
  static_assert(sizeof(method) == sizeof(representation));
  // memcpy reads the bytes without a cast between the member pointer and an unrelated struct type,
  // which the language does not allow.
  std::memcpy(&representation, &method, sizeof representation);
  // A non-virtual method (even word), or one that needs a this adjustment, has no slot in this
  // interface's own table. Such a method gets -1, which no expected slot equals, so its case fails
  // under its own name.
  if ((representation.pointer & 1) == 0 || representation.adjustment != 0) return -1;
  // On 64-bit, slot 3 is 24 bytes in and stored as 25, so (25 - 1) / 8 = 3. On 32-bit the same
  // slot is stored as 13, and (13 - 1) / 4 = 3, so the expected numbers below hold on both.
  return static_cast<int>((representation.pointer - 1) / sizeof(void*));
}

// Renders a GUID in the braced, upper-case registry form of the expected strings below. The
// comparison is then plain text equality, and a failure prints both sides readably.
std::string guid_text(const GUID& g) {
  // The 38 characters plus the terminating null fit in 40, and snprintf truncates rather than
  // writing past the buffer.
  char text[40];
  // Data1 is cast to unsigned long to match %lX whatever width the headers give it, while Data2,
  // Data3 and the Data4 bytes promote to int for %X. Fixed widths with leading zeros keep every
  // field at full length: a Data2 of 0x9B prints as 009B, and a Data4 byte of 0x5 prints as 05.
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // The char array converts to std::string, copied up to its null.
  return text;
}

// One row of the slot table: the text to print on failure, the slot that slot_of found in our
// declaration, and the slot the published table gives.
struct SlotCase {
  // Type::method, built by the stringizing in QV_SLOT.
  const char* method;
  // -1 when the method is not a plain virtual of the interface itself.
  int actual;
  int expected;
};

// The macro stringizes type and method into the label and takes the member's address. A misspelt
// or absent method stops the build, while a method declared in the wrong place compiles and shows
// up only as actual differing from slot. A name overloaded in the declaration would make
// &type::method ambiguous for slot_of and also fail to compile.
#define QV_SLOT(type, method, slot) \
  { #type "::" #method, slot_of(&type::method), slot }

// The expected slots count from 3 because slots 0 to 2 hold QueryInterface, AddRef and Release,
// the IUnknown methods every COM interface starts with. The first method of each interface is
// therefore 3, and an event handler, having only Invoke, has just that one row.
TEST(WebView2Abi, EveryMethodSitsInItsPublishedSlot) {
  // The actual slots are computed while the array is initialised at run time, since slot_of
  // inspects a member pointer's bytes. Rows for one interface are listed in slot order. A method
  // added to a listed interface is unchecked until it gets its own row here.
  const SlotCase cases[] = {
      // ICoreWebView2AcceleratorKeyPressedEventArgs
      QV_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventKind, 3),
      QV_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_VirtualKey, 4),
      QV_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventLParam, 5),
      QV_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_PhysicalKeyStatus, 6),
      QV_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_Handled, 7),
      QV_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, put_Handled, 8),
      // ICoreWebView2AcceleratorKeyPressedEventHandler
      QV_SLOT(ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke, 3),
      // ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler
      QV_SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
      // ICoreWebView2CallDevToolsProtocolMethodCompletedHandler
      QV_SLOT(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, Invoke, 3),
      // ICoreWebView2CapturePreviewCompletedHandler
      QV_SLOT(ICoreWebView2CapturePreviewCompletedHandler, Invoke, 3),
      // ICoreWebView2
      QV_SLOT(ICoreWebView2, get_Settings, 3),
      QV_SLOT(ICoreWebView2, get_Source, 4),
      QV_SLOT(ICoreWebView2, Navigate, 5),
      QV_SLOT(ICoreWebView2, NavigateToString, 6),
      QV_SLOT(ICoreWebView2, add_NavigationStarting, 7),
      QV_SLOT(ICoreWebView2, remove_NavigationStarting, 8),
      QV_SLOT(ICoreWebView2, add_ContentLoading, 9),
      QV_SLOT(ICoreWebView2, remove_ContentLoading, 10),
      QV_SLOT(ICoreWebView2, add_SourceChanged, 11),
      QV_SLOT(ICoreWebView2, remove_SourceChanged, 12),
      QV_SLOT(ICoreWebView2, add_HistoryChanged, 13),
      QV_SLOT(ICoreWebView2, remove_HistoryChanged, 14),
      QV_SLOT(ICoreWebView2, add_NavigationCompleted, 15),
      QV_SLOT(ICoreWebView2, remove_NavigationCompleted, 16),
      QV_SLOT(ICoreWebView2, add_FrameNavigationStarting, 17),
      QV_SLOT(ICoreWebView2, remove_FrameNavigationStarting, 18),
      QV_SLOT(ICoreWebView2, add_FrameNavigationCompleted, 19),
      QV_SLOT(ICoreWebView2, remove_FrameNavigationCompleted, 20),
      QV_SLOT(ICoreWebView2, add_ScriptDialogOpening, 21),
      QV_SLOT(ICoreWebView2, remove_ScriptDialogOpening, 22),
      QV_SLOT(ICoreWebView2, add_PermissionRequested, 23),
      QV_SLOT(ICoreWebView2, remove_PermissionRequested, 24),
      QV_SLOT(ICoreWebView2, add_ProcessFailed, 25),
      QV_SLOT(ICoreWebView2, remove_ProcessFailed, 26),
      QV_SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
      QV_SLOT(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated, 28),
      QV_SLOT(ICoreWebView2, ExecuteScript, 29),
      QV_SLOT(ICoreWebView2, CapturePreview, 30),
      QV_SLOT(ICoreWebView2, Reload, 31),
      QV_SLOT(ICoreWebView2, PostWebMessageAsJson, 32),
      QV_SLOT(ICoreWebView2, PostWebMessageAsString, 33),
      QV_SLOT(ICoreWebView2, add_WebMessageReceived, 34),
      QV_SLOT(ICoreWebView2, remove_WebMessageReceived, 35),
      QV_SLOT(ICoreWebView2, CallDevToolsProtocolMethod, 36),
      QV_SLOT(ICoreWebView2, get_BrowserProcessId, 37),
      QV_SLOT(ICoreWebView2, get_CanGoBack, 38),
      QV_SLOT(ICoreWebView2, get_CanGoForward, 39),
      QV_SLOT(ICoreWebView2, GoBack, 40),
      QV_SLOT(ICoreWebView2, GoForward, 41),
      QV_SLOT(ICoreWebView2, GetDevToolsProtocolEventReceiver, 42),
      QV_SLOT(ICoreWebView2, Stop, 43),
      QV_SLOT(ICoreWebView2, add_NewWindowRequested, 44),
      QV_SLOT(ICoreWebView2, remove_NewWindowRequested, 45),
      QV_SLOT(ICoreWebView2, add_DocumentTitleChanged, 46),
      QV_SLOT(ICoreWebView2, remove_DocumentTitleChanged, 47),
      QV_SLOT(ICoreWebView2, get_DocumentTitle, 48),
      QV_SLOT(ICoreWebView2, AddHostObjectToScript, 49),
      QV_SLOT(ICoreWebView2, RemoveHostObjectFromScript, 50),
      QV_SLOT(ICoreWebView2, OpenDevToolsWindow, 51),
      QV_SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged, 52),
      QV_SLOT(ICoreWebView2, remove_ContainsFullScreenElementChanged, 53),
      QV_SLOT(ICoreWebView2, get_ContainsFullScreenElement, 54),
      QV_SLOT(ICoreWebView2, add_WebResourceRequested, 55),
      QV_SLOT(ICoreWebView2, remove_WebResourceRequested, 56),
      QV_SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
      QV_SLOT(ICoreWebView2, RemoveWebResourceRequestedFilter, 58),
      QV_SLOT(ICoreWebView2, add_WindowCloseRequested, 59),
      QV_SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),
      // ICoreWebView2Controller
      QV_SLOT(ICoreWebView2Controller, get_IsVisible, 3),
      QV_SLOT(ICoreWebView2Controller, put_IsVisible, 4),
      QV_SLOT(ICoreWebView2Controller, get_Bounds, 5),
      QV_SLOT(ICoreWebView2Controller, put_Bounds, 6),
      QV_SLOT(ICoreWebView2Controller, get_ZoomFactor, 7),
      QV_SLOT(ICoreWebView2Controller, put_ZoomFactor, 8),
      QV_SLOT(ICoreWebView2Controller, add_ZoomFactorChanged, 9),
      QV_SLOT(ICoreWebView2Controller, remove_ZoomFactorChanged, 10),
      QV_SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor, 11),
      QV_SLOT(ICoreWebView2Controller, MoveFocus, 12),
      QV_SLOT(ICoreWebView2Controller, add_MoveFocusRequested, 13),
      QV_SLOT(ICoreWebView2Controller, remove_MoveFocusRequested, 14),
      QV_SLOT(ICoreWebView2Controller, add_GotFocus, 15),
      QV_SLOT(ICoreWebView2Controller, remove_GotFocus, 16),
      QV_SLOT(ICoreWebView2Controller, add_LostFocus, 17),
      QV_SLOT(ICoreWebView2Controller, remove_LostFocus, 18),
      QV_SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19),
      QV_SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed, 20),
      QV_SLOT(ICoreWebView2Controller, get_ParentWindow, 21),
      QV_SLOT(ICoreWebView2Controller, put_ParentWindow, 22),
      QV_SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
      QV_SLOT(ICoreWebView2Controller, Close, 24),
      QV_SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
      // ICoreWebView2ContentLoadingEventArgs
      QV_SLOT(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage, 3),
      QV_SLOT(ICoreWebView2ContentLoadingEventArgs, get_NavigationId, 4),
      // ICoreWebView2ContentLoadingEventHandler
      QV_SLOT(ICoreWebView2ContentLoadingEventHandler, Invoke, 3),
      // ICoreWebView2DocumentTitleChangedEventHandler
      QV_SLOT(ICoreWebView2DocumentTitleChangedEventHandler, Invoke, 3),
      // ICoreWebView2ContainsFullScreenElementChangedEventHandler
      QV_SLOT(ICoreWebView2ContainsFullScreenElementChangedEventHandler, Invoke, 3),
      // ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
      QV_SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
      // ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
      QV_SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
      // ICoreWebView2Deferral
      QV_SLOT(ICoreWebView2Deferral, Complete, 3),
      // ICoreWebView2DevToolsProtocolEventReceivedEventArgs
      QV_SLOT(ICoreWebView2DevToolsProtocolEventReceivedEventArgs, get_ParameterObjectAsJson, 3),
      // ICoreWebView2DevToolsProtocolEventReceivedEventHandler
      QV_SLOT(ICoreWebView2DevToolsProtocolEventReceivedEventHandler, Invoke, 3),
      // ICoreWebView2DevToolsProtocolEventReceiver
      QV_SLOT(ICoreWebView2DevToolsProtocolEventReceiver, add_DevToolsProtocolEventReceived, 3),
      QV_SLOT(ICoreWebView2DevToolsProtocolEventReceiver, remove_DevToolsProtocolEventReceived, 4),
      // ICoreWebView2Environment
      QV_SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
      QV_SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
      QV_SLOT(ICoreWebView2Environment, get_BrowserVersionString, 5),
      QV_SLOT(ICoreWebView2Environment, add_NewBrowserVersionAvailable, 6),
      QV_SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7),
      // ICoreWebView2EnvironmentOptions
      QV_SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
      QV_SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
      QV_SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
      QV_SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
      QV_SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
      QV_SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
      QV_SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
      QV_SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
      // ICoreWebView2ExecuteScriptCompletedHandler
      QV_SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3),
      // ICoreWebView2FocusChangedEventHandler
      QV_SLOT(ICoreWebView2FocusChangedEventHandler, Invoke, 3),
      // ICoreWebView2HistoryChangedEventHandler
      QV_SLOT(ICoreWebView2HistoryChangedEventHandler, Invoke, 3),
      // ICoreWebView2HttpHeadersCollectionIterator
      QV_SLOT(ICoreWebView2HttpHeadersCollectionIterator, GetCurrentHeader, 3),
      QV_SLOT(ICoreWebView2HttpHeadersCollectionIterator, get_HasCurrentHeader, 4),
      QV_SLOT(ICoreWebView2HttpHeadersCollectionIterator, MoveNext, 5),
      // ICoreWebView2HttpRequestHeaders
      QV_SLOT(ICoreWebView2HttpRequestHeaders, GetHeader, 3),
      QV_SLOT(ICoreWebView2HttpRequestHeaders, GetHeaders, 4),
      QV_SLOT(ICoreWebView2HttpRequestHeaders, Contains, 5),
      QV_SLOT(ICoreWebView2HttpRequestHeaders, SetHeader, 6),
      QV_SLOT(ICoreWebView2HttpRequestHeaders, RemoveHeader, 7),
      QV_SLOT(ICoreWebView2HttpRequestHeaders, GetIterator, 8),
      // ICoreWebView2HttpResponseHeaders
      QV_SLOT(ICoreWebView2HttpResponseHeaders, AppendHeader, 3),
      QV_SLOT(ICoreWebView2HttpResponseHeaders, Contains, 4),
      QV_SLOT(ICoreWebView2HttpResponseHeaders, GetHeader, 5),
      QV_SLOT(ICoreWebView2HttpResponseHeaders, GetHeaders, 6),
      QV_SLOT(ICoreWebView2HttpResponseHeaders, GetIterator, 7),
      // ICoreWebView2MoveFocusRequestedEventArgs
      QV_SLOT(ICoreWebView2MoveFocusRequestedEventArgs, get_Reason, 3),
      QV_SLOT(ICoreWebView2MoveFocusRequestedEventArgs, get_Handled, 4),
      QV_SLOT(ICoreWebView2MoveFocusRequestedEventArgs, put_Handled, 5),
      // ICoreWebView2MoveFocusRequestedEventHandler
      QV_SLOT(ICoreWebView2MoveFocusRequestedEventHandler, Invoke, 3),
      // ICoreWebView2NavigationCompletedEventArgs
      QV_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
      QV_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),
      QV_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5),
      // ICoreWebView2NavigationCompletedEventHandler
      QV_SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
      // ICoreWebView2NavigationStartingEventArgs
      QV_SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
      QV_SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4),
      QV_SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected, 5),
      QV_SLOT(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders, 6),
      QV_SLOT(ICoreWebView2NavigationStartingEventArgs, get_Cancel, 7),
      QV_SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
      QV_SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9),
      // ICoreWebView2NavigationStartingEventHandler
      QV_SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
      // ICoreWebView2NewBrowserVersionAvailableEventHandler
      QV_SLOT(ICoreWebView2NewBrowserVersionAvailableEventHandler, Invoke, 3),
      // ICoreWebView2NewWindowRequestedEventArgs
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow, 4),
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow, 5),
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, 7),
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8),
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, 9),
      QV_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10),
      // ICoreWebView2NewWindowRequestedEventHandler
      QV_SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3),
      // ICoreWebView2PermissionRequestedEventArgs
      QV_SLOT(ICoreWebView2PermissionRequestedEventArgs, get_Uri, 3),
      QV_SLOT(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind, 4),
      QV_SLOT(ICoreWebView2PermissionRequestedEventArgs, get_IsUserInitiated, 5),
      QV_SLOT(ICoreWebView2PermissionRequestedEventArgs, get_State, 6),
      QV_SLOT(ICoreWebView2PermissionRequestedEventArgs, put_State, 7),
      QV_SLOT(ICoreWebView2PermissionRequestedEventArgs, GetDeferral, 8),
      // ICoreWebView2PermissionRequestedEventHandler
      QV_SLOT(ICoreWebView2PermissionRequestedEventHandler, Invoke, 3),
      // ICoreWebView2ProcessFailedEventArgs
      QV_SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
      // ICoreWebView2ProcessFailedEventHandler
      QV_SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3),
      // ICoreWebView2ScriptDialogOpeningEventArgs
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Uri, 3),
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Kind, 4),
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Message, 5),
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, Accept, 6),
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_DefaultText, 7),
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_ResultText, 8),
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, put_ResultText, 9),
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, GetDeferral, 10),
      // ICoreWebView2ScriptDialogOpeningEventHandler
      QV_SLOT(ICoreWebView2ScriptDialogOpeningEventHandler, Invoke, 3),
      // ICoreWebView2Settings
      QV_SLOT(ICoreWebView2Settings, get_IsScriptEnabled, 3),
      QV_SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4),
      QV_SLOT(ICoreWebView2Settings, get_IsWebMessageEnabled, 5),
      QV_SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
      QV_SLOT(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled, 7),
      QV_SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8),
      QV_SLOT(ICoreWebView2Settings, get_IsStatusBarEnabled, 9),
      QV_SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10),
      QV_SLOT(ICoreWebView2Settings, get_AreDevToolsEnabled, 11),
      QV_SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
      QV_SLOT(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled, 13),
      QV_SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
      QV_SLOT(ICoreWebView2Settings, get_AreHostObjectsAllowed, 15),
      QV_SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16),
      QV_SLOT(ICoreWebView2Settings, get_IsZoomControlEnabled, 17),
      QV_SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18),
      QV_SLOT(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled, 19),
      QV_SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),
      // ICoreWebView2SourceChangedEventArgs
      QV_SLOT(ICoreWebView2SourceChangedEventArgs, get_IsNewDocument, 3),
      // ICoreWebView2SourceChangedEventHandler
      QV_SLOT(ICoreWebView2SourceChangedEventHandler, Invoke, 3),
      // ICoreWebView2WebMessageReceivedEventArgs
      QV_SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
      QV_SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson, 4),
      QV_SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
      // ICoreWebView2WebMessageReceivedEventHandler
      QV_SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke, 3),
      // ICoreWebView2WebResourceRequest
      QV_SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
      QV_SLOT(ICoreWebView2WebResourceRequest, put_Uri, 4),
      QV_SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
      QV_SLOT(ICoreWebView2WebResourceRequest, put_Method, 6),
      QV_SLOT(ICoreWebView2WebResourceRequest, get_Content, 7),
      QV_SLOT(ICoreWebView2WebResourceRequest, put_Content, 8),
      QV_SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9),
      // ICoreWebView2WebResourceRequestedEventArgs
      QV_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
      QV_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Response, 4),
      QV_SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
      QV_SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6),
      QV_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext, 7),
      // ICoreWebView2WebResourceRequestedEventHandler
      QV_SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3),
      // ICoreWebView2WebResourceResponse
      QV_SLOT(ICoreWebView2WebResourceResponse, get_Content, 3),
      QV_SLOT(ICoreWebView2WebResourceResponse, put_Content, 4),
      QV_SLOT(ICoreWebView2WebResourceResponse, get_Headers, 5),
      QV_SLOT(ICoreWebView2WebResourceResponse, get_StatusCode, 6),
      QV_SLOT(ICoreWebView2WebResourceResponse, put_StatusCode, 7),
      QV_SLOT(ICoreWebView2WebResourceResponse, get_ReasonPhrase, 8),
      QV_SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9),
      // ICoreWebView2WindowCloseRequestedEventHandler
      QV_SLOT(ICoreWebView2WindowCloseRequestedEventHandler, Invoke, 3),
      // ICoreWebView2WindowFeatures
      QV_SLOT(ICoreWebView2WindowFeatures, HasPosition, 3),
      QV_SLOT(ICoreWebView2WindowFeatures, HasSize, 4),
      QV_SLOT(ICoreWebView2WindowFeatures, get_Left, 5),
      QV_SLOT(ICoreWebView2WindowFeatures, get_Top, 6),
      QV_SLOT(ICoreWebView2WindowFeatures, get_Height, 7),
      QV_SLOT(ICoreWebView2WindowFeatures, get_Width, 8),
      QV_SLOT(ICoreWebView2WindowFeatures, get_MenuBar, 9),
      QV_SLOT(ICoreWebView2WindowFeatures, get_Status, 10),
      QV_SLOT(ICoreWebView2WindowFeatures, get_Toolbar, 11),
      QV_SLOT(ICoreWebView2WindowFeatures, get_ScrollBars, 12),
      // ICoreWebView2ZoomFactorChangedEventHandler
      QV_SLOT(ICoreWebView2ZoomFactorChangedEventHandler, Invoke, 3),
  };
  // EXPECT rather than ASSERT reports every misplaced method in one run, each tagged with its
  // Type::method text. A missing or extra declaration shifts every later method of that interface
  // by one slot, so a run of consecutive failures within one interface points at its first failing
  // row.
  for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.method;
}
#undef QV_SLOT

// One row of the identifier table: the interface's name for failure messages, the kIid constant as
// declared, and the published identifier in braced form.
struct IidCase {
  const char* interface_name;
  // Copied from the interface's kIid when the array is built.
  GUID iid;
  const char* expected;
};

// The identifier is what a COM caller passes to ask an object for an interface, so a wrong kIid
// asks the engine for a different interface or for none. Nothing in the type system ties the
// constant to the interface, which is why each one is checked here as text.
TEST(WebView2Abi, EveryInterfaceCarriesItsPublishedIdentifier) {
  // The rows follow the interface order of the slot table above, so the two tables can be read
  // side by side when an interface is added.
  const IidCase cases[] = {
      {"ICoreWebView2AcceleratorKeyPressedEventArgs",
       ICoreWebView2AcceleratorKeyPressedEventArgs::kIid, "{9F760F8A-FB79-42BE-9990-7B56900FA9C7}"},
      {"ICoreWebView2AcceleratorKeyPressedEventHandler",
       ICoreWebView2AcceleratorKeyPressedEventHandler::kIid,
       "{B29C7E28-FA79-41A8-8E44-65811C76DCB2}"},
      {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
       ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::kIid,
       "{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"},
      {"ICoreWebView2CallDevToolsProtocolMethodCompletedHandler",
       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler::kIid,
       "{5C4889F0-5EF6-4C5A-952C-D8F1B92D0574}"},
      {"ICoreWebView2CapturePreviewCompletedHandler",
       ICoreWebView2CapturePreviewCompletedHandler::kIid, "{697E05E9-3D8F-45FA-96F4-8FFE1EDEDAF5}"},
      {"ICoreWebView2", ICoreWebView2::kIid, "{76ECEACB-0462-4D94-AC83-423A6793775E}"},
      {"ICoreWebView2Controller", ICoreWebView2Controller::kIid,
       "{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
      {"ICoreWebView2ContentLoadingEventArgs", ICoreWebView2ContentLoadingEventArgs::kIid,
       "{0C8A1275-9B6B-4901-87AD-70DF25BAFA6E}"},
      {"ICoreWebView2ContentLoadingEventHandler", ICoreWebView2ContentLoadingEventHandler::kIid,
       "{364471E7-F2BE-4910-BDBA-D72077D51C4B}"},
      {"ICoreWebView2DocumentTitleChangedEventHandler",
       ICoreWebView2DocumentTitleChangedEventHandler::kIid,
       "{F5F2B923-953E-4042-9F95-F3A118E1AFD4}"},
      {"ICoreWebView2ContainsFullScreenElementChangedEventHandler",
       ICoreWebView2ContainsFullScreenElementChangedEventHandler::kIid,
       "{E45D98B1-AFEF-45BE-8BAF-6C7728867F73}"},
      {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::kIid,
       "{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
      {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::kIid,
       "{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
      {"ICoreWebView2Deferral", ICoreWebView2Deferral::kIid,
       "{C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0}"},
      {"ICoreWebView2DevToolsProtocolEventReceivedEventArgs",
       ICoreWebView2DevToolsProtocolEventReceivedEventArgs::kIid,
       "{653C2959-BB3A-4377-8632-B58ADA4E66C4}"},
      {"ICoreWebView2DevToolsProtocolEventReceivedEventHandler",
       ICoreWebView2DevToolsProtocolEventReceivedEventHandler::kIid,
       "{E2FDA4BE-5456-406C-A261-3D452138362C}"},
      {"ICoreWebView2DevToolsProtocolEventReceiver",
       ICoreWebView2DevToolsProtocolEventReceiver::kIid, "{B32CA51A-8371-45E9-9317-AF021D080367}"},
      {"ICoreWebView2Environment", ICoreWebView2Environment::kIid,
       "{B96D755E-0319-4E92-A296-23436F46A1FC}"},
      {"ICoreWebView2EnvironmentOptions", ICoreWebView2EnvironmentOptions::kIid,
       "{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"},
      {"ICoreWebView2ExecuteScriptCompletedHandler",
       ICoreWebView2ExecuteScriptCompletedHandler::kIid, "{49511172-CC67-4BCA-9923-137112F4C4CC}"},
      {"ICoreWebView2FocusChangedEventHandler", ICoreWebView2FocusChangedEventHandler::kIid,
       "{05EA24BD-6452-4926-9014-4B82B498135D}"},
      {"ICoreWebView2HistoryChangedEventHandler", ICoreWebView2HistoryChangedEventHandler::kIid,
       "{C79A420C-EFD9-4058-9295-3E8B4BCAB645}"},
      {"ICoreWebView2HttpHeadersCollectionIterator",
       ICoreWebView2HttpHeadersCollectionIterator::kIid, "{0702FC30-F43B-47BB-AB52-A42CB552AD9F}"},
      {"ICoreWebView2HttpRequestHeaders", ICoreWebView2HttpRequestHeaders::kIid,
       "{E86CAC0E-5523-465C-B536-8FB9FC8C8C60}"},
      {"ICoreWebView2HttpResponseHeaders", ICoreWebView2HttpResponseHeaders::kIid,
       "{03C5FF5A-9B45-4A88-881C-89A9F328619C}"},
      {"ICoreWebView2MoveFocusRequestedEventArgs", ICoreWebView2MoveFocusRequestedEventArgs::kIid,
       "{2D6AA13B-3839-4A15-92FC-D88B3C0D9C9D}"},
      {"ICoreWebView2MoveFocusRequestedEventHandler",
       ICoreWebView2MoveFocusRequestedEventHandler::kIid, "{69035451-6DC7-4CB8-9BCE-B2BD70AD289F}"},
      {"ICoreWebView2NavigationCompletedEventArgs", ICoreWebView2NavigationCompletedEventArgs::kIid,
       "{30D68B7D-20D9-4752-A9CA-EC8448FBB5C1}"},
      {"ICoreWebView2NavigationCompletedEventHandler",
       ICoreWebView2NavigationCompletedEventHandler::kIid,
       "{D33A35BF-1C49-4F98-93AB-006E0533FE1C}"},
      {"ICoreWebView2NavigationStartingEventArgs", ICoreWebView2NavigationStartingEventArgs::kIid,
       "{5B495469-E119-438A-9B18-7604F25F2E49}"},
      {"ICoreWebView2NavigationStartingEventHandler",
       ICoreWebView2NavigationStartingEventHandler::kIid, "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"},
      {"ICoreWebView2NewBrowserVersionAvailableEventHandler",
       ICoreWebView2NewBrowserVersionAvailableEventHandler::kIid,
       "{F9A2976E-D34E-44FC-ADEE-81B6B57CA914}"},
      {"ICoreWebView2NewWindowRequestedEventArgs", ICoreWebView2NewWindowRequestedEventArgs::kIid,
       "{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}"},
      {"ICoreWebView2NewWindowRequestedEventHandler",
       ICoreWebView2NewWindowRequestedEventHandler::kIid, "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
      {"ICoreWebView2PermissionRequestedEventArgs", ICoreWebView2PermissionRequestedEventArgs::kIid,
       "{973AE2EF-FF18-4894-8FB2-3C758F046810}"},
      {"ICoreWebView2PermissionRequestedEventHandler",
       ICoreWebView2PermissionRequestedEventHandler::kIid,
       "{15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}"},
      {"ICoreWebView2ProcessFailedEventArgs", ICoreWebView2ProcessFailedEventArgs::kIid,
       "{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}"},
      {"ICoreWebView2ProcessFailedEventHandler", ICoreWebView2ProcessFailedEventHandler::kIid,
       "{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
      {"ICoreWebView2ScriptDialogOpeningEventArgs", ICoreWebView2ScriptDialogOpeningEventArgs::kIid,
       "{7390BB70-ABE0-4843-9529-F143B31B03D6}"},
      {"ICoreWebView2ScriptDialogOpeningEventHandler",
       ICoreWebView2ScriptDialogOpeningEventHandler::kIid,
       "{EF381BF9-AFA8-4E37-91C4-8AC48524BDFB}"},
      {"ICoreWebView2Settings", ICoreWebView2Settings::kIid,
       "{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
      {"ICoreWebView2SourceChangedEventArgs", ICoreWebView2SourceChangedEventArgs::kIid,
       "{31E0E545-1DBA-4266-8914-F63848A1F7D7}"},
      {"ICoreWebView2SourceChangedEventHandler", ICoreWebView2SourceChangedEventHandler::kIid,
       "{3C067F9F-5388-4772-8B48-79F7EF1AB37C}"},
      {"ICoreWebView2WebMessageReceivedEventArgs", ICoreWebView2WebMessageReceivedEventArgs::kIid,
       "{0F99A40C-E962-4207-9E92-E3D542EFF849}"},
      {"ICoreWebView2WebMessageReceivedEventHandler",
       ICoreWebView2WebMessageReceivedEventHandler::kIid, "{57213F19-00E6-49FA-8E07-898EA01ECBD2}"},
      {"ICoreWebView2WebResourceRequest", ICoreWebView2WebResourceRequest::kIid,
       "{97055CD4-512C-4264-8B5F-E3F446CEA6A5}"},
      {"ICoreWebView2WebResourceRequestedEventArgs",
       ICoreWebView2WebResourceRequestedEventArgs::kIid, "{453E667F-12C7-49D4-BE6D-DDBE7956F57A}"},
      {"ICoreWebView2WebResourceRequestedEventHandler",
       ICoreWebView2WebResourceRequestedEventHandler::kIid,
       "{AB00B74C-15F1-4646-80E8-E76341D25D71}"},
      {"ICoreWebView2WebResourceResponse", ICoreWebView2WebResourceResponse::kIid,
       "{AAFCC94F-FA27-48FD-97DF-830EF75AAEC9}"},
      {"ICoreWebView2WindowCloseRequestedEventHandler",
       ICoreWebView2WindowCloseRequestedEventHandler::kIid,
       "{5C19E9E0-092F-486B-AFFA-CA8231913039}"},
      {"ICoreWebView2WindowFeatures", ICoreWebView2WindowFeatures::kIid,
       "{5EAF559F-B46E-4397-8860-E422F287FF1E}"},
      {"ICoreWebView2ZoomFactorChangedEventHandler",
       ICoreWebView2ZoomFactorChangedEventHandler::kIid, "{B52D71D6-C4DF-4543-A90C-64A3E60F38CB}"},
  };
  // Collects each identifier's text, to find a value used by two interfaces.
  std::set<std::string> seen;
  for (const IidCase& c : cases) {
    // Text comparison makes a failure print both the declared and the published form, so a single
    // wrong hex digit is visible at a glance.
    EXPECT_EQ(guid_text(c.iid), c.expected) << c.interface_name;
    // insert's second member is false when the text is already in the set. This catches two
    // interfaces sharing one identifier even when a declaration and its expected literal were both
    // copied from the same wrong row, a case the check above alone would pass.
    EXPECT_TRUE(seen.insert(guid_text(c.iid)).second) << c.interface_name << " shares its IID";
  }
}

}  // namespace
}  // namespace qv::shell::win32
