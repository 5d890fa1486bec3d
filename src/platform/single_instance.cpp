#include "platform/single_instance.h"

namespace qv::platform {

std::string encode_hand_over(const std::vector<std::string>& args) {
  std::string bytes;
  for (const auto& arg : args) {
    bytes.append(arg.c_str());  // up to a zero byte of its own
    bytes.push_back('\0');
  }
  return bytes;
}

std::vector<std::string> decode_hand_over(std::string_view bytes) {
  std::vector<std::string> args;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    if (end == std::string_view::npos) {
      args.emplace_back(bytes);  // an unterminated last argument still counts
      break;
    }
    args.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return args;
}

}  // namespace qv::platform
