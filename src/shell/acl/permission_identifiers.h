#pragma once
// The naming rule of plugin permissions, evaluated by the compiler: for a command c the plugin
// has "allow-" + c and "deny-" + c, with every "_" of c written "-". `PermissionIdentifiers<L>`
// holds both identifiers of every command of the constant list L in static storage, so the
// manifests are built from views of them without making any text at run time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace qv::shell::acl {

inline constexpr std::string_view kAllowPrefix = "allow-";
inline constexpr std::string_view kDenyPrefix = "deny-";

// Whether `id` is `prefix` followed by `command` with its underscores written as hyphens.
constexpr bool names_command(std::string_view id, std::string_view prefix,
                             std::string_view command) {
  if (id.size() != prefix.size() + command.size() || !id.starts_with(prefix)) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char expected = command[i] == '_' ? '-' : command[i];
    if (id[prefix.size() + i] != expected) return false;
  }
  return true;
}

namespace detail {

constexpr std::size_t identifier_bytes(std::span<const std::string_view> commands) {
  std::size_t n = 0;
  for (std::string_view c : commands) n += kAllowPrefix.size() + kDenyPrefix.size() + 2 * c.size();
  return n;
}

template <std::size_t Bytes, std::size_t Count>
struct IdentifierPool {
  std::array<char, Bytes> chars{};
  std::array<std::size_t, Count> allow_at{};
  std::array<std::size_t, Count> deny_at{};
  std::array<std::size_t, Count> length{};  // of the command name
};

template <std::size_t Bytes, std::size_t Count>
constexpr IdentifierPool<Bytes, Count> make_pool(std::span<const std::string_view> commands) {
  IdentifierPool<Bytes, Count> pool;
  std::size_t at = 0;
  auto put = [&](std::string_view prefix, std::string_view command) {
    for (char c : prefix) pool.chars[at++] = c;
    for (char c : command) pool.chars[at++] = c == '_' ? '-' : c;
  };
  for (std::size_t i = 0; i < Count; ++i) {
    pool.length[i] = commands[i].size();
    pool.allow_at[i] = at;
    put(kAllowPrefix, commands[i]);
    pool.deny_at[i] = at;
    put(kDenyPrefix, commands[i]);
  }
  return pool;
}

template <class Pool, std::size_t Count>
constexpr std::array<std::string_view, Count> views(const Pool& pool, bool allow) {
  std::array<std::string_view, Count> out{};
  for (std::size_t i = 0; i < Count; ++i) {
    const std::string_view prefix = allow ? kAllowPrefix : kDenyPrefix;
    const std::size_t at = allow ? pool.allow_at[i] : pool.deny_at[i];
    out[i] = std::string_view(pool.chars.data() + at, prefix.size() + pool.length[i]);
  }
  return out;
}

}  // namespace detail

template <const auto& Commands>
struct PermissionIdentifiers {
  static constexpr std::size_t count = std::size(Commands);
  static constexpr auto pool =
      detail::make_pool<detail::identifier_bytes(Commands), count>(Commands);
  static constexpr std::array<std::string_view, count> allow =
      detail::views<decltype(pool), count>(pool, true);
  static constexpr std::array<std::string_view, count> deny =
      detail::views<decltype(pool), count>(pool, false);
};

}  // namespace qv::shell::acl
