#pragma once
// Who a notification-area icon reports to: the backend, which hands the events to the core.

#include <string>

#include "shell/app.h"

namespace qv::shell::gtk {

class TrayOwner {
 public:
  virtual ~TrayOwner() = default;
  virtual void tray_menu_chosen(const std::string& item_id) = 0;
  virtual void tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) = 0;
};

}  // namespace qv::shell::gtk
