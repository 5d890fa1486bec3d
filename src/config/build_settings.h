#pragma once
// This application's development address and front-end folder.

#include <string_view>

#include "shell/context/build_settings.h"

namespace qv::config {

inline constexpr std::string_view kDevUrl = "http://127.0.0.1:3000/";
inline constexpr std::string_view kFrontendDistFolder = "../frontend-dist";

}  // namespace qv::config
