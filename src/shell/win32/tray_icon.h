#pragma once
// A notification-area icon (Shell_NotifyIconW, NOTIFYICON_VERSION_4) with a popup menu. Its
// messages go to a hidden top-level window of its own: a message-only window would not get
// the "TaskbarCreated" broadcast, on which the icon is put back after Explorer restarts.

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/win32/owned_handle.h"
#include "shell/win32/window_class.h"

namespace qv::shell::win32 {

class TrayOwner {
 public:
  virtual ~TrayOwner() = default;
  virtual void tray_menu_chosen(const std::string& item_id) = 0;
  virtual void tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) = 0;
};

class TrayIcon {
 public:
  static Result<std::unique_ptr<TrayIcon>> create(TrayOwner& owner, std::string id,
                                                  const TrayBuilder& builder);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  // For tests and diagnostics: the window that receives the icon's messages, and whether the
  // notification area has the icon now.
  HWND message_window() const { return window_.get(); }
  bool shown() const { return shown_; }

 private:
  TrayIcon(TrayOwner& owner, std::string id, WindowClass window_class);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void build_menu(const Menu& menu);
  // Adds the icon to the notification area; false when the taskbar refuses (none yet).
  bool add();
  void on_icon_message(UINT event, POINT anchor);
  void popup_menu(POINT anchor);
  TrayIconEvent make_event(TrayIconEvent::Type type, POINT anchor) const;

  TrayOwner& owner_;
  std::string id_;
  WindowClass class_;
  OwnedWindow window_;
  OwnedIcon icon_;
  HICON shown_icon_ = nullptr;  // icon_, or the system's application icon
  OwnedMenu menu_;
  std::vector<std::string> item_ids_;  // by menu command id - 1
  std::wstring tooltip_;
  UINT taskbar_created_ = 0;
  bool menu_on_left_click_ = true;
  bool shown_ = false;
};

// A menu label as the menu shows it: "&" marks no mnemonic, so it is doubled.
std::wstring menu_label_text(std::string_view label);

}  // namespace qv::shell::win32
