// The tray icon on a desktop with a StatusNotifierWatcher (the tests' own, on the session's
// bus, beside trayer): it is a StatusNotifierItem alone, a panel's calls reach the core as the
// clicks and menu choices of the XEmbed icon do, and once the watcher goes the icon falls back
// to XEmbed and embeds in trayer.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop_fixture.h"
#include "shell/gtk/gobject_ref.h"

// environ is passed to posix_spawn, so the watcher inherits this process's environment, including
// whatever tells it which session bus to join.
extern char** environ;

namespace qv::shell::gtk::testing {
namespace {

// The watcher process; ended with the object.
class Watcher {
 public:
  // Runs the watcher script under python3 with its stdout sent to /dev/null. A failed spawn leaves
  // pid_ at -1, so started() reports false.
  Watcher() {
    const char* argv[] = {"/usr/bin/python3", QV_TEST_SNI_WATCHER, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Watcher() { stop(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  bool started() const { return pid_ > 0; }
  // SIGTERM, then waitpid to reap the process. Resetting pid_ makes a later stop() or the
  // destructor do nothing; the test stops the watcher itself midway, and the destructor runs again
  // at scope end.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A panel's call to the item, made without blocking the loop the item answers on.
struct PanelCall {
  // done is set by the reply callback whether or not the call succeeded. ok is set only when a
  // reply came back rather than an error.
  bool done = false;
  bool ok = false;
};

// The callback writes through a pointer to call, so call must stay alive until the reply arrives
// or the 5000 ms timeout passes. The error is dropped, and any failure shows up only as ok being
// false.
void call_item(GDBusConnection* bus, const std::string& service, const char* path,
               const char* interface, const char* method, GVariant* args, PanelCall& call) {
  g_dbus_connection_call(
      bus, service.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<PanelCall*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        out->ok = reply != nullptr;
        if (reply) g_variant_unref(reply);
        out->done = true;
      },
      &call);
}

// Returns false when pump_until gives up before the reply arrives, or when the item answered with
// an error.
bool panel_call(GDBusConnection* bus, const std::string& service, const char* path,
                const char* interface, const char* method, GVariant* args) {
  PanelCall call;
  call_item(bus, service, path, interface, method, args, call);
  return pump_until([&] { return call.done; }) && call.ok;
}

class StatusNotifierTest : public DesktopTest {};

TEST_F(StatusNotifierTest, ItemTakesThePanelsCallsAndGivesWayToXEmbedWhenTheWatcherGoes) {
  run_in_loop([&] {
    Watcher watcher;
    ASSERT_TRUE(watcher.started());
    GErrorSlot error;
    auto bus = GObjectRef<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    ASSERT_TRUE(bus) << error.message();
    // Polls NameHasOwner on each round. A failed call leaves owned as FALSE, so the polling simply
    // goes on.
    ASSERT_TRUE(pump_until([&] {
      GVariant* reply = g_dbus_connection_call_sync(
          bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
          G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      gboolean owned = FALSE;
      if (reply) g_variant_get(reply, "(b)", &owned);
      if (reply) g_variant_unref(reply);
      return owned == TRUE;
    })) << "the watcher never took its name";

    TrayBuilder builder;
    builder.menu = Menu{{{"open", "Open Quorvantelios", true}, {"quit", "Quit", true}}};
    // With this false, Activate is expected to arrive as a plain left click.
    builder.menu_on_left_click = false;
    auto id = backend_->create_tray(builder);
    ASSERT_TRUE(id.ok());
    NotificationAreaIcon* icon = gtk_->notification_area_icon(*id);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->status_notifier_item(), nullptr) << "a watcher is there";
    EXPECT_EQ(icon->xembed_icon(), nullptr) << "never both forms at once";
    // Reachability is checked only after the item has registered with the watcher.
    ASSERT_TRUE(pump_until([&] { return icon->status_notifier_item()->registered(); }));
    EXPECT_TRUE(backend_->tray_reachable());
    const std::string service = icon->status_notifier_item()->bus_name();

    struct Click {
      const char* method;
      MouseButton button;
    };
    // Each item method the panel calls should reach the core as one mouse button, with the panel's
    // coordinates 40, 7 passed through.
    for (const Click& click :
         {Click{"Activate", MouseButton::Left}, Click{"SecondaryActivate", MouseButton::Middle},
          Click{"ContextMenu", MouseButton::Right}}) {
      SCOPED_TRACE(click.method);
      driver_.tray_events.clear();
      ASSERT_TRUE(panel_call(bus.get(), service, "/StatusNotifierItem",
                             "org.kde.StatusNotifierItem", click.method,
                             g_variant_new("(ii)", 40, 7)));
      // Each call gives exactly two events: Down, then Up, both with the tray's id and the same
      // coordinates.
      ASSERT_TRUE(pump_until([&] { return driver_.tray_events.size() == 2; }));
      for (std::size_t i = 0; i < 2; ++i) {
        const TrayIconEvent& e = driver_.tray_events[i];
        EXPECT_EQ(e.type, TrayIconEvent::Type::Click);
        EXPECT_EQ(e.button, click.button);
        EXPECT_EQ(e.button_state, i == 0 ? MouseButtonState::Down : MouseButtonState::Up);
        EXPECT_EQ(e.id, *id);
        EXPECT_EQ(e.x, 40);
        EXPECT_EQ(e.y, 7);
      }
    }
    // A panel that does not draw menus asks the item for its own: the same two items.
    GtkMenu* menu = icon->status_notifier_item()->menu();
    ASSERT_NE(menu, nullptr);
    // The menu's children are read only once it is mapped. popdown closes it again before the next
    // step.
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    ASSERT_EQ(g_list_length(items), 2u);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)), "Open Quorvantelios");
    g_list_free(items);
    gtk_menu_popdown(menu);

    // A click in the panel's own drawing of the menu.
    ASSERT_TRUE(panel_call(bus.get(), service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u)));
    ASSERT_TRUE(pump_until([&] { return driver_.menu_ids.size() == 1; }));
    EXPECT_EQ(driver_.menu_ids[0], "open");
    // Id 9 matches neither of the two items. The call must fail, and no second menu id may be
    // recorded.
    EXPECT_FALSE(panel_call(bus.get(), service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                            g_variant_new("(isvu)", 9, "clicked", g_variant_new_int32(0), 0u)))
        << "an item that does not exist is refused";
    EXPECT_EQ(driver_.menu_ids.size(), 1u);

    // Once the watcher has gone, the icon must replace its StatusNotifierItem with the XEmbed
    // form, never holding both.
    watcher.stop();
    ASSERT_TRUE(pump_until([&] { return icon->xembed_icon() != nullptr; }));
    EXPECT_EQ(icon->status_notifier_item(), nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // GtkStatusIcon is deprecated, so the warning is silenced only around this check.
    EXPECT_TRUE(pump_until([&] {
      return gtk_status_icon_is_embedded(gtk_->tray_icon(*id)->status_icon());
    })) << "trayer never embedded the fallback icon";
#pragma GCC diagnostic pop
    // The tray stays reachable through the XEmbed fallback.
    EXPECT_TRUE(backend_->tray_reachable());
  });
}

}  // namespace
}  // namespace qv::shell::gtk::testing
