// Where a requested address goes, on every system: the window, the desktop's handler, nowhere;
// and what of a mailto: address goes out.

#include "shell/links/link_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/links/desktop_address.h"

namespace qv::shell::links {
namespace {

const std::vector<std::string> kMountable = {"dav+sd", "davs+sd", "obex", "dns-sd", "cdda"};
const LinkRules kLinux{"quorvantelios", "localhost", false, kMountable};
const std::vector<std::string> kWindowsOwn = {"ms-msdt", "search-ms"};
const LinkRules kWindows{"http", "quorvantelios.localhost", true, kWindowsOwn};
constexpr const char* kServerPage = "http://127.0.0.1:3000/invoices/7";

struct RouteCase {
  const char* target;
  LinkRoute new_window;
  LinkRoute navigation;
};

TEST(LinkRoutes, TheApplicationStaysOtherSitesAndSchemesGoOutFilesAndScriptsNever) {
  using enum LinkRoute;
  const RouteCase cases[] = {
      // The application's pages: the server's origin (the page shown) and the own origin.
      {"http://127.0.0.1:3000/invoices/8/print", Window, Window},
      {"http://127.0.0.1:3000", Window, Window},
      {"quorvantelios://localhost/index.html", Window, Window},
      // Another port, host or scheme is another site.
      {"http://127.0.0.1:3001/", Desktop, Window},
      {"http://localhost:3000/", Desktop, Window},
      {"https://127.0.0.1:3000/", Desktop, Window},
      {"https://www.gst.gov.in/", Desktop, Window},
      {"HTTPS://Example.COM/a?b=c", Desktop, Window},
      // Schemes the engine cannot show go to their handlers.
      {"mailto:accounts@example.com?subject=Invoice%207", Desktop, Desktop},
      {"tel:+919876543210", Desktop, Desktop},
      {"whatsapp://send?text=Invoice%207", Desktop, Desktop},
      {"upi://pay?pa=shop@bank&am=118.00", Desktop, Desktop},
      {"MAILTO:a@example.com", Desktop, Desktop},
      // Files, local or remote, other machines, and the engine's own content never leave.
      {"file:///etc/passwd", Refused, Refused},
      {"FILE:///etc/passwd", Refused, Refused},
      {"smb://server/share", Refused, Refused},
      {"sftp://host/home", Refused, Refused},
      {"ftp://host/file", Refused, Refused},
      {"telnet://host", Refused, Refused},
      {"rlogin://user@host", Refused, Refused},
      {"Telnet://host:23", Refused, Refused},
      {"resource:///org/gtk/libgtk/theme/Adwaita/gtk.css", Refused, Refused},
      {"help:gnome-help", Refused, Refused},
      {"javascript:alert(1)", Refused, Window},
      {"data:text/html,<b>x</b>", Refused, Window},
      {"blob:http://127.0.0.1:3000/2b3c", Refused, Window},
      {"about:blank", Refused, Window},
      // What the desktop's own file systems mount (given by the backend).
      {"dav+sd://host._webdav._tcp.local/", Refused, Refused},
      {"obex://[00:11:22:33:44:55]/", Refused, Refused},
      {"DNS-SD://local/", Refused, Refused},
      {"cdda://sr0/Track%201.wav", Refused, Refused},
      // The own scheme elsewhere than the own origin is nobody's page.
      {"quorvantelios://elsewhere/index.html", Refused, Window},
      {"quorvantelios://localhost:1/", Refused, Window},
      {"quorvantelios://user@localhost/", Refused, Window},
      // What is no address at all.
      {"", Refused, Window},
      {"no scheme at all", Refused, Window},
      {"1mailto:a@example.com", Refused, Window},
      {"mailto:a@example.com\nX-Header: y", Refused, Window},
      {"mailto:a b@example.com", Refused, Window},
      {"mailto:a@example.com?body=100%", Refused, Window},
      {"mailto:a@example.com?body=%zz", Refused, Window},
      {"mailto:\xc3\xa4@example.com", Refused, Window},
  };
  for (const RouteCase& c : cases) {
    EXPECT_EQ(route_new_window(c.target, kServerPage, kLinux), c.new_window) << c.target;
    EXPECT_EQ(route_navigation(c.target, kLinux), c.navigation) << c.target;
  }
}

TEST(LinkRoutes, OnWindowsTheOwnOriginIsAWebAddressAndTheSystemAddsItsRefusals) {
  using enum LinkRoute;
  const RouteCase cases[] = {
      {"http://quorvantelios.localhost/index.html", Window, Window},
      {"https://quorvantelios.localhost/", Window, Window},
      {"http://quorvantelios.localhost:80/", Window, Window},
      // Another port is the network's (and Chromium sends *.localhost to the loopback).
      {"http://quorvantelios.localhost:3000/", Desktop, Window},
      {"http://user@quorvantelios.localhost/", Desktop, Window},
      {"http://127.0.0.1:3000/invoices/8", Window, Window},
      {"https://www.gst.gov.in/", Desktop, Window},
      {"mailto:accounts@example.com", Desktop, Desktop},
      {"ms-msdt:/id%20PCWDiagnostic%20/skip%20force", Refused, Refused},
      {"Search-MS:query=x&crumb=location:\\\\host\\share", Refused, Refused},
      {"file:///C:/Windows/win.ini", Refused, Refused},
      // What only the Linux desktop mounts is no refusal here.
      {"obex://phone/", Desktop, Desktop},
  };
  for (const RouteCase& c : cases) {
    EXPECT_EQ(route_new_window(c.target, kServerPage, kWindows), c.new_window) << c.target;
    EXPECT_EQ(route_navigation(c.target, kWindows), c.navigation) << c.target;
  }
}

TEST(LinkRoutes, AWebAddressIsTheApplicationsOnlyWhenTheWindowShowsThatOrigin) {
  // On the start page (own origin), the server's address asked for in a new window is
  // another site's: the window shows the server only once the launcher sends it there.
  EXPECT_EQ(
      route_new_window("http://127.0.0.1:3000/", "quorvantelios://localhost/index.html", kLinux),
      LinkRoute::Desktop);
  EXPECT_EQ(route_new_window("http://127.0.0.1:3000/", "", kLinux), LinkRoute::Desktop);
  EXPECT_EQ(route_new_window("quorvantelios://localhost/x", "", kLinux), LinkRoute::Window);
  // The scheme's default port written out is the same origin.
  EXPECT_EQ(route_new_window("https://example.com:443/a", "https://example.com/", kLinux),
            LinkRoute::Window);
}

TEST(LinkRoutes, AnOverlongAddressIsRefused) {
  const std::string address = "mailto:a@example.com?body=" + std::string(40 * 1024, 'x');
  EXPECT_EQ(route_new_window(address, kServerPage, kLinux), LinkRoute::Refused);
  EXPECT_EQ(route_navigation(address, kLinux), LinkRoute::Window);
}

struct AddressCase {
  const char* given;
  const char* handed;
};

TEST(DesktopAddress, AMailLosesItsAttachmentsAndNothingElse) {
  const AddressCase cases[] = {
      {"mailto:a@example.com?attach=/etc/passwd", "mailto:a@example.com"},
      {"mailto:a@example.com?subject=Invoice%207&attach=file:///home/u/.ssh/id_rsa&body=Hi",
       "mailto:a@example.com?subject=Invoice%207&body=Hi"},
      {"mailto:a@example.com?attachment=~/.bashrc&ATTACH=/x&Attachment=/y&cc=b@example.com",
       "mailto:a@example.com?cc=b@example.com"},
      // An escaped name is the same name to the mail program.
      {"mailto:a@example.com?%61ttach=/etc/passwd&%41TTACHMENT=/x", "mailto:a@example.com"},
      {"MAILTO:a@example.com?Attach=/etc/shadow", "MAILTO:a@example.com"},
      {"mailto:a@example.com?attach", "mailto:a@example.com"},
      {"mailto:?to=a@example.com&attach=/x#frag", "mailto:?to=a@example.com#frag"},
      // Other fields whose names only start alike stay.
      {"mailto:a@example.com?attached=yes&subject=attach=x",
       "mailto:a@example.com?attached=yes&subject=attach=x"},
      {"mailto:a@example.com?subject=x&&body=y", "mailto:a@example.com?subject=x&body=y"},
      {"mailto:a@example.com", "mailto:a@example.com"},
      // Other schemes go out as they came.
      {"https://example.com/?attach=/etc/passwd", "https://example.com/?attach=/etc/passwd"},
      {"whatsapp://send?attach=x", "whatsapp://send?attach=x"},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(desktop_address(c.given), c.handed) << c.given;
}

}  // namespace
}  // namespace qv::shell::links
