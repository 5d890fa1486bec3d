/*
 * Gathers per-platform packaging options into BundleSettings, each nested struct starting from its
 * member initialisers, such as release "1", macOS minimum "10.13" and minimum SDK 24.
 */
#pragma once
// Packaging data. Nothing in the running program reads it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::shell::context {

struct LinuxPackageSettings {  // the shell's packaging defaults
  std::string release = "1";
  std::optional<std::string> section;
  std::optional<std::string> priority;
};
struct MacOsBundleSettings {
  std::string minimum_system_version = "10.13";
  std::optional<std::string> signing_identity;
  bool hardened_runtime = true;
};
struct IosBundleSettings {
  std::string minimum_system_version = "15.0";
  std::optional<std::string> development_team;
};
struct AndroidBundleSettings {
  std::uint32_t min_sdk_version = 24;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
};
struct WindowsBundleSettings {
  std::optional<std::string> certificate_thumbprint;
  bool allow_downgrades = true;
};

struct BundleSettings {
  bool active = true;
  // A non-owning view, empty by default; the texts it points to must outlive these settings, which
  // constants of the program do.
  std::span<const std::string_view> icons;  // constant texts of the program
  bool use_local_tools_dir = false;
  bool create_updater_artifacts = false;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  LinuxPackageSettings deb;
  MacOsBundleSettings macos;
  IosBundleSettings ios;
  AndroidBundleSettings android;
  WindowsBundleSettings windows;
};

}  // namespace qv::shell::context
