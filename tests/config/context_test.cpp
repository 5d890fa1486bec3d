#include <gtest/gtest.h>

#include <array>

#include "config/app_context.h"
#include "config/identity.h"

namespace qv::config {
namespace {

using shell::context::AppContext;
using shell::context::BuildSettings;
using shell::context::BundleSettings;
using shell::context::ScrollBarStyle;
using shell::context::SecuritySettings;
using shell::context::WindowSettings;
using shell::context::WindowUrl;

constexpr std::array<std::uint8_t, 3> kFakeStream{1, 2, 3};
constexpr std::array<shell::assets::AssetEntry, 1> kEntries{{{"/index.html", kFakeStream}}};
constexpr shell::assets::AssetTable kAssets(kEntries, {}, {});

TEST(Context, IdentityAndPackageMetadata) {
  const AppContext c = build_context(kAssets);
  EXPECT_EQ(c.config.product_name, "quorvantelios");
  EXPECT_EQ(c.config.version, "0.1.28");
  EXPECT_EQ(c.config.identifier, "com.quorvantelios.desktop");
  EXPECT_EQ(c.config.identifier.find_first_not_of("abcdefghijklmnopqrstuvwxyz."),
            std::string::npos);
  EXPECT_EQ(c.package.name, "quorvantelios");
  EXPECT_NE(c.package.name.data(), c.config.product_name->data());  // two copies
  EXPECT_EQ(c.package.version, (shell::SemVer{0, 1, 28, {}, {}}));
  EXPECT_EQ(c.package.version.to_string(), *c.config.version);
  EXPECT_EQ(c.package.authors, "you");
  EXPECT_EQ(c.package.description.size(), 11u);
  EXPECT_EQ(c.package.module_name, "app");
}

TEST(Context, AssetsAreTheHandedTableAndTheOptionalPartsAreAbsent) {
  const AppContext c = build_context(kAssets);
  ASSERT_TRUE(c.assets);
  const auto entries = c.assets->iter();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.data(), kEntries.data());
  EXPECT_EQ(entries[0].bytes.data(), kFakeStream.data());
  EXPECT_FALSE(c.app_icon);
  EXPECT_FALSE(c.tray_icon_image);
  EXPECT_FALSE(c.plugin_scripts);
  ASSERT_TRUE(c.default_window_icon);  // the executable carries the icon on every platform
  const shell::Image& icon = *c.default_window_icon;
  EXPECT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
  EXPECT_EQ(c.authority.manifests().size(), 12u);
  EXPECT_EQ(c.authority.allowed_commands().size(), 98u);
  EXPECT_TRUE(c.authority.denied_commands().empty());
  EXPECT_FALSE(c.authority.app_acl_enabled());
}

TEST(Context, TheOneWindowMainWithItsSettings) {
  const AppContext c = build_context(kAssets);
  ASSERT_EQ(c.config.application.windows.size(), 1u);
  const WindowSettings& w = c.config.application.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url.kind, WindowUrl::Kind::App);
  EXPECT_EQ(w.url.app_path, std::filesystem::path("index.html"));
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.y);
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(w.title, "Quorvantelios \xe2\x80\x94 GST Billing");
  EXPECT_EQ(w.title.size(), 29u);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.focus);
  EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::Default);

  // Every other setting keeps the shell's default: undo the seven of the application and the
  // record is the default window.
  WindowSettings undone = w;
  const WindowSettings shell_default;
  undone.center = shell_default.center;
  undone.width = shell_default.width;
  undone.height = shell_default.height;
  undone.min_width = shell_default.min_width;
  undone.min_height = shell_default.min_height;
  undone.title = shell_default.title;
  undone.visible = shell_default.visible;
  EXPECT_EQ(undone, shell_default);
  EXPECT_EQ(shell_default.title.size(), 9u);
}

TEST(Context, SixtyThreeSettingKeysSevenSetByTheApplication) {
  std::vector<std::string_view> set;
  for (const WindowSettingKey& k : kWindowSettingKeys) {
    if (k.set_by_app) set.push_back(k.key);
  }
  EXPECT_EQ(kWindowSettingKeys.size(), 63u);
  EXPECT_EQ(set, (std::vector<std::string_view>{"center", "width", "height", "minWidth",
                                                "minHeight", "title", "visible"}));
  EXPECT_EQ(kWindowSettingKeys.front().key, "label");
  EXPECT_EQ(kWindowSettingKeys.back().key, "generalAutofillEnabled");
}

TEST(Context, BuildBundleAndSecuritySections) {
  const AppContext c = build_context(kAssets);
  const BuildSettings& b = c.config.build;
  ASSERT_TRUE(b.dev_url);
  EXPECT_EQ(b.dev_url->scheme, "http");
  EXPECT_EQ(b.dev_url->port, 3000);
  EXPECT_EQ(b.dev_url->path, "/");
  ASSERT_TRUE(b.frontend_dist);
  const auto* folder = std::get_if<std::filesystem::path>(&*b.frontend_dist);
  ASSERT_NE(folder, nullptr);  // a folder, not an address
  EXPECT_TRUE(folder->is_relative());
  EXPECT_EQ(folder->filename(), "frontend-dist");
  EXPECT_TRUE(b.additional_watch_folders.empty());

  const BundleSettings& bundle = c.config.bundle;
  EXPECT_TRUE(bundle.active);
  EXPECT_EQ(
      std::vector<std::string_view>(bundle.icons.begin(), bundle.icons.end()),
      (std::vector<std::string_view>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                     "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(bundle.deb.release, "1");
  EXPECT_EQ(bundle.macos.minimum_system_version, "10.13");
  EXPECT_EQ(bundle.ios.minimum_system_version, "15.0");
  EXPECT_EQ(bundle.android.min_sdk_version, 24u);

  EXPECT_EQ(c.config.application.security, SecuritySettings{});
  const SecuritySettings& s = c.config.application.security;
  EXPECT_FALSE(s.csp);
  EXPECT_FALSE(s.asset_protocol_enabled);
  EXPECT_TRUE(s.asset_protocol_scope.allow.empty());
  EXPECT_FALSE(s.isolation);
  EXPECT_FALSE(s.headers);
  EXPECT_EQ(std::get<bool>(s.csp_modification_disabled), false);
  EXPECT_FALSE(c.config.application.tray_icon);
  EXPECT_FALSE(c.config.application.global_api_injected);
  EXPECT_TRUE(c.config.plugin_settings.empty());
}

// --- failures ----------------------------------------------------------------------------------

struct BrokenInput {
  const char* what;
  CompiledInputs inputs;
  const char* cause;
};

TEST(ContextFailure, EachFatalCheckNamesTheCallThatBuildsTheContext) {
  const std::vector<BrokenInput> cases{
      {"dev_url",
       {"http//127.0.0.1:3000/", kVersionText, kMainWindowPattern},
       "the development address"},
      {"version", {kDevUrl, "0.01.28", kMainWindowPattern}, "the package version"},
      {"window pattern", {kDevUrl, kVersionText, "[main"}, "glob"},
  };
  for (const BrokenInput& c : cases) {
    SCOPED_TRACE(c.what);
    const std::source_location here = std::source_location::current();
    try {
      (void)generated_context_from(kAssets, c.inputs, here);
      ADD_FAILURE() << "no failure";
    } catch (const ContextBuildFailure& failure) {
      EXPECT_EQ(failure.where().line(), here.line());
      EXPECT_STREQ(failure.where().file_name(), here.file_name());
      const std::string report = failure.what();
      EXPECT_NE(report.find(std::string(here.file_name()) + ":" + std::to_string(here.line())),
                std::string::npos)
          << report;
      EXPECT_NE(failure.cause().find(c.cause), std::string::npos) << failure.cause();
      EXPECT_NE(report.find(failure.cause()), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qv::config
