#include <gtest/gtest.h>

#include "page_address.h"
#include "shell/acl/page_command.h"

namespace qv::shell::acl {
namespace {

using qv::testing::linux_own_origin;
using qv::testing::page_at;
using qv::testing::windows_own_origin;

struct OriginCase {
  const char* url;
  bool local_on_windows;
  bool local_on_linux;
};

class PageOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(PageOriginTest, ClassifiesAgainstBothOwnOriginForms) {
  const OriginCase& c = GetParam();
  SCOPED_TRACE(c.url);
  const PageAddress page = page_at(c.url);
  const PageOrigin on_windows = classify_page_origin(page, windows_own_origin());
  const PageOrigin on_linux = classify_page_origin(page, linux_own_origin());
  EXPECT_EQ(on_windows.kind == PageOrigin::Kind::Local, c.local_on_windows) << "windows form";
  EXPECT_EQ(on_linux.kind == PageOrigin::Kind::Local, c.local_on_linux) << "linux form";
  for (const PageOrigin& o : {on_windows, on_linux}) {
    // A remote origin carries the page's address; a local one carries nothing.
    EXPECT_EQ(o.remote_url, o.kind == PageOrigin::Kind::Remote ? page.url : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    TrickyAddresses, PageOriginTest,
    ::testing::Values(
        OriginCase{"http://quorvantelios.localhost/index.html", true, false},
        OriginCase{"https://quorvantelios.localhost/index.html", true, false},
        OriginCase{"HTTP://QuorVantelios.LOCALHOST/", true, false},    // parsed to lower case
        OriginCase{"http://quorvantelios.localhost./", false, false},  // trailing dot: other host
        OriginCase{"http://page@quorvantelios.localhost/", false, false},  // credentials
        OriginCase{"http://quorvantelios.localhost@evil.example/", false, false},
        OriginCase{"http://evil.quorvantelios.localhost/", false, false},
        OriginCase{"http://quorvantelios.localhost.evil.example/", false, false},
        OriginCase{"ws://quorvantelios.localhost/", false, false},
        OriginCase{"http://127.0.0.1:3000/", false, false},  // the local server
        OriginCase{"http://localhost:3000/", false, false},
        OriginCase{"http://[::1]:3000/", false, false},
        OriginCase{"quorvantelios://localhost/index.html", false, true},
        OriginCase{"quorvantelios://LOCALHOST/", false, true},
        OriginCase{"quorvantelios://localhost./", false, false},
        OriginCase{"quorvantelios://localhost.evil.example/", false, false},
        OriginCase{"quorvantelios://quorvantelios.localhost/", false, false},
        OriginCase{"quorvantelios://127.0.0.1/", false, false},
        OriginCase{"https://localhost/", false, false}));

// The own host is local only at the address the shell serves: on Windows every *.localhost name
// reaches 127.0.0.1, so the own host with a port is whatever listens there (the local server).
INSTANTIATE_TEST_SUITE_P(
    OwnHostElsewhere, PageOriginTest,
    ::testing::Values(
        OriginCase{"http://quorvantelios.localhost:1/", false, false},
        OriginCase{"http://quorvantelios.localhost:8080/", false, false},
        OriginCase{"quorvantelios://localhost:4000/index.html", false, false},
        OriginCase{"http://quorvantelios.localhost:3000/", false, false},
        OriginCase{"http://quorvantelios.localhost:443/", false, false},
        OriginCase{"http://quorvantelios.localhost:80/index.html", true, false},  // the default
        OriginCase{"https://quorvantelios.localhost:443/", true, false},
        OriginCase{"https://quorvantelios.localhost:80/", false, false},
        OriginCase{"https://quorvantelios.localhost:3000/", false, false},
        OriginCase{"HTTP://QUORVANTELIOS.LOCALHOST:3000/", false, false},
        OriginCase{"HTTPS://QuorVantelios.Localhost/index.html", true, false},
        OriginCase{"http://quorvantelios.localhost.:3000/", false, false},
        OriginCase{"https://quorvantelios.localhost./", false, false},
        OriginCase{"http://user:secret@quorvantelios.localhost/", false, false},
        OriginCase{"https://user@quorvantelios.localhost/", false, false},
        OriginCase{"http://:@quorvantelios.localhost/", false, false},
        OriginCase{"http://quorvantelios.localhost/?next=a@b#c@d", true, false},  // no credentials
        OriginCase{"http://quorvantelios.localhost/a@b/", true, false},
        OriginCase{"quorvantelios://localhost:1/index.html", false, false},
        OriginCase{"quorvantelios://localhost:80/", false, false},
        OriginCase{"quorvantelios://localhost:3000/", false, false},
        OriginCase{"quorvantelios://user@localhost/", false, false},
        OriginCase{"QUORVANTELIOS://LOCALHOST/index.html?a=1#top", false, true}));

TEST(PageOrigin, HttpsFollowsThePageOnlyWhenTheOwnOriginSaysSo) {
  OwnOrigin own = windows_own_origin();
  own.https_follows_page = false;
  EXPECT_EQ(classify_page_origin(page_at("https://quorvantelios.localhost/"), own).kind,
            PageOrigin::Kind::Remote);
  EXPECT_EQ(classify_page_origin(page_at("http://quorvantelios.localhost/"), own).kind,
            PageOrigin::Kind::Local);
}

TEST(PageOrigin, AnIpAddressNeverPassesTheDomainTest) {
  // With an own host that is an address, only the exact base (scheme, host and port) is local.
  const OwnOrigin own{"http", "127.0.0.1", false, std::nullopt};
  EXPECT_EQ(classify_page_origin(page_at("http://127.0.0.1:3000/"), own).kind,
            PageOrigin::Kind::Remote);
  EXPECT_EQ(classify_page_origin(page_at("http://127.0.0.1/"), own).kind, PageOrigin::Kind::Local);
  EXPECT_EQ(classify_page_origin(page_at("http://127.0.0.1:80/"), own).kind,
            PageOrigin::Kind::Local);  // the default port is the same base
}

TEST(PageOrigin, IpHostsAreRecognisedInEveryFormTheUrlStandardReads) {
  for (const char* host : {"127.0.0.1", "127.1", "2130706433", "0x7f.1", "1.2.3.4.", "[::1]",
                           "[fe80::1]", "example.0x"}) {
    EXPECT_TRUE(is_ip_address_host(host)) << host;
  }
  for (const char* host : {"localhost", "quorvantelios.localhost", "1.2.3.a", "0xg", "a1", ""}) {
    EXPECT_FALSE(is_ip_address_host(host)) << host;
  }
}

TEST(PageOrigin, FrontEndAddressIsTheBaseWhenGiven) {
  OwnOrigin own = linux_own_origin();
  own.frontend_url = page_at("http://localhost:5173/");
  EXPECT_EQ(classify_page_origin(page_at("http://localhost:5173/app/page"), own).kind,
            PageOrigin::Kind::Local);
  EXPECT_EQ(classify_page_origin(page_at("http://localhost:5174/"), own).kind,
            PageOrigin::Kind::Remote);
  EXPECT_EQ(classify_page_origin(page_at("https://localhost:5173/"), own).kind,
            PageOrigin::Kind::Remote);
  // The own origin stays local by the first test.
  EXPECT_EQ(classify_page_origin(page_at("quorvantelios://localhost/"), own).kind,
            PageOrigin::Kind::Local);
}

TEST(PageOrigin, RegisteredCustomProtocolsAreLocalUnderLocalhost) {
  const std::vector<std::string> protocols{"asset"};
  const OwnOrigin own = windows_own_origin();
  EXPECT_EQ(classify_page_origin(page_at("http://asset.localhost/a.png"), own, protocols).kind,
            PageOrigin::Kind::Local);
  EXPECT_EQ(classify_page_origin(page_at("https://asset.localhost/a.png"), own, protocols).kind,
            PageOrigin::Kind::Local);
  EXPECT_EQ(classify_page_origin(page_at("http://other.localhost/"), own, protocols).kind,
            PageOrigin::Kind::Remote);
  EXPECT_EQ(classify_page_origin(page_at("http://x.asset.localhost/"), own, protocols).kind,
            PageOrigin::Kind::Remote);
  EXPECT_EQ(classify_page_origin(page_at("ws://asset.localhost/"), own, protocols).kind,
            PageOrigin::Kind::Remote);
  EXPECT_EQ(classify_page_origin(page_at("http://asset.localhost/"), own).kind,
            PageOrigin::Kind::Remote);  // not registered
}

}  // namespace
}  // namespace qv::shell::acl
