#include "shell/win32/tray_icon.h"

// clang-format off
#include "platform/win/windows_api.h"
#include <shellapi.h>
#include <windowsx.h>
// clang-format on

#include <algorithm>
#include <cwchar>

#include "platform/win/wide_text.h"
#include "shell/win32/icon_image.h"

namespace qv::shell::win32 {

namespace {

constexpr UINT kIconMessage = WM_APP + 2;
constexpr UINT kIconId = 1;

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

using GetRectFn = HRESULT(WINAPI*)(const NOTIFYICONIDENTIFIER*, RECT*);

// Shell_NotifyIconGetRect came with Windows 7; looked up so that its absence costs the rectangle
// only.
GetRectFn get_rect_function() {
  static const GetRectFn function = [] {
    HMODULE shell32 = ::GetModuleHandleW(L"shell32.dll");
    if (shell32 == nullptr) return GetRectFn{};
    return reinterpret_cast<GetRectFn>(
        reinterpret_cast<void*>(::GetProcAddress(shell32, "Shell_NotifyIconGetRect")));
  }();
  return function;
}

}  // namespace

std::wstring menu_label_text(std::string_view label) {
  const std::wstring wide = platform::win::to_wide(label);
  std::wstring out;
  out.reserve(wide.size());
  for (wchar_t c : wide) {
    if (c == L'&') out += L'&';
    out += c;
  }
  return out;
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayOwner& owner, std::string id,
                                                   const TrayBuilder& builder) {
  auto window_class = WindowClass::register_class(L"QuorvanteliosTray", &TrayIcon::procedure);
  if (!window_class) return Unexpected{window_class.error()};
  std::unique_ptr<TrayIcon> tray(
      new TrayIcon(owner, std::move(id), std::move(window_class).value()));
  // Top-level and never shown; WS_EX_TOOLWINDOW keeps it off the taskbar should anything show it.
  tray->window_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, tray->class_.name(), L"", WS_POPUP, 0, 0,
                                        0, 0, nullptr, nullptr, tray->class_.instance(),
                                        tray.get()));
  if (!tray->window_) return fail(last_error_text("cannot create the tray icon's window"));
  tray->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // An elevated process would not get the broadcast of a normal Explorer otherwise.
  if (tray->taskbar_created_ != 0) {
    ::ChangeWindowMessageFilterEx(tray->window_.get(), tray->taskbar_created_, MSGFLT_ALLOW,
                                  nullptr);
  }

  if (builder.image) {
    auto icon = icon_from_image(*builder.image, ::GetSystemMetrics(SM_CXSMICON));
    if (icon) tray->icon_ = std::move(icon).value();
  }
  tray->shown_icon_ = tray->icon_
                          ? tray->icon_.get()
                          : ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  if (builder.tooltip) tray->tooltip_ = platform::win::to_wide(*builder.tooltip);
  tray->menu_on_left_click_ = builder.menu_on_left_click;
  if (builder.menu) tray->build_menu(*builder.menu);
  // Without a taskbar yet (early at login) the icon comes when the taskbar announces itself.
  tray->add();
  return tray;
}

TrayIcon::TrayIcon(TrayOwner& owner, std::string id, WindowClass window_class)
    : owner_(owner), id_(std::move(id)), class_(std::move(window_class)) {}

TrayIcon::~TrayIcon() {
  if (!window_) return;
  if (shown_) {
    NOTIFYICONDATAW data = icon_data(window_.get());
    ::Shell_NotifyIconW(NIM_DELETE, &data);
  }
  ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void TrayIcon::build_menu(const Menu& menu) {
  menu_.reset(::CreatePopupMenu());
  if (!menu_) return;
  for (const MenuItem& item : menu.items) {
    item_ids_.push_back(item.id);
    const std::wstring text = menu_label_text(item.label);
    const UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
    ::AppendMenuW(menu_.get(), flags, item_ids_.size(), text.c_str());
  }
}

bool TrayIcon::add() {
  NOTIFYICONDATAW data = icon_data(window_.get());
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_SHOWTIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = shown_icon_;
  if (!tooltip_.empty()) {
    data.uFlags |= NIF_TIP;
    const std::size_t room = std::size(data.szTip) - 1;
    std::wmemcpy(data.szTip, tooltip_.c_str(), std::min(tooltip_.size(), room));
  }
  shown_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  if (!shown_) return false;
  data.uVersion = NOTIFYICON_VERSION_4;  // anchors in wParam, NIN_SELECT, WM_CONTEXTMENU
  ::Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

TrayIconEvent TrayIcon::make_event(TrayIconEvent::Type type, POINT anchor) const {
  TrayIconEvent event{};
  event.type = type;
  event.id = id_;
  event.x = anchor.x;
  event.y = anchor.y;
  if (GetRectFn get_rect = get_rect_function()) {
    NOTIFYICONIDENTIFIER which{};
    which.cbSize = sizeof which;
    which.hWnd = window_.get();
    which.uID = kIconId;
    RECT r{};
    if (SUCCEEDED(get_rect(&which, &r))) {
      event.rect = {static_cast<double>(r.left), static_cast<double>(r.top),
                    static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
    }
  }
  return event;
}

void TrayIcon::popup_menu(POINT anchor) {
  if (!menu_) return;
  // Without becoming the foreground window first, the menu would not close when the user
  // clicks elsewhere; the WM_NULL afterwards lets the next click on the icon work at once.
  ::SetForegroundWindow(window_.get());
  const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const auto chosen = static_cast<std::size_t>(::TrackPopupMenuEx(
      menu_.get(), align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
      anchor.x, anchor.y, window_.get(), nullptr));
  ::PostMessageW(window_.get(), WM_NULL, 0, 0);
  if (chosen == 0 || chosen > item_ids_.size()) return;
  const std::string item_id = item_ids_[chosen - 1];
  owner_.tray_menu_chosen(item_id);
}

void TrayIcon::on_icon_message(UINT event, POINT anchor) {
  auto click = [&](MouseButton button, MouseButtonState state) {
    TrayIconEvent out = make_event(TrayIconEvent::Type::Click, anchor);
    out.button = button;
    out.button_state = state;
    owner_.tray_icon_event(id_, out);
  };
  auto double_click = [&](MouseButton button) {
    TrayIconEvent out = make_event(TrayIconEvent::Type::DoubleClick, anchor);
    out.button = button;
    owner_.tray_icon_event(id_, out);
  };
  switch (event) {
    case WM_LBUTTONDOWN:
      click(MouseButton::Left, MouseButtonState::Down);
      break;
    // The release of a left click is reported by NIN_SELECT, which follows WM_LBUTTONUP and
    // also stands for the keyboard's choice of the icon.
    case NIN_SELECT:
    case NIN_KEYSELECT:
      // The handler runs before the menu opens: the menu's loop would hold back what follows.
      click(MouseButton::Left, MouseButtonState::Up);
      if (menu_on_left_click_) popup_menu(anchor);
      break;
    case WM_RBUTTONDOWN:
      click(MouseButton::Right, MouseButtonState::Down);
      break;
    case WM_RBUTTONUP:
      click(MouseButton::Right, MouseButtonState::Up);
      break;
    case WM_MBUTTONDOWN:
      click(MouseButton::Middle, MouseButtonState::Down);
      break;
    case WM_MBUTTONUP:
      click(MouseButton::Middle, MouseButtonState::Up);
      break;
    case WM_LBUTTONDBLCLK:
      double_click(MouseButton::Left);
      break;
    case WM_RBUTTONDBLCLK:
      double_click(MouseButton::Right);
      break;
    case WM_MBUTTONDBLCLK:
      double_click(MouseButton::Middle);
      break;
    case WM_CONTEXTMENU:  // after a right button's release, or the keyboard's menu key
      popup_menu(anchor);
      break;
    case WM_MOUSEMOVE:
      owner_.tray_icon_event(id_, make_event(TrayIconEvent::Type::Move, anchor));
      break;
    case NIN_POPUPOPEN:  // the pointer came to rest on the icon
      owner_.tray_icon_event(id_, make_event(TrayIconEvent::Type::Enter, anchor));
      break;
    case NIN_POPUPCLOSE:
      owner_.tray_icon_event(id_, make_event(TrayIconEvent::Type::Leave, anchor));
      break;
    default:
      break;
  }
}

LRESULT CALLBACK TrayIcon::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TrayIcon*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TrayIcon*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle(window, message, wparam, lparam);
}

LRESULT TrayIcon::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kIconMessage) {
    // NOTIFYICON_VERSION_4: the event and the icon id in lParam, the anchor point in wParam.
    if (HIWORD(lparam) == kIconId) {
      on_icon_message(LOWORD(lparam), POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
    }
    return 0;
  }
  if (taskbar_created_ != 0 && message == taskbar_created_) {
    add();  // Explorer restarted (or started late): its new notification area lacks the icon
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace qv::shell::win32
