#pragma once

#include <string>
#include <string_view>

namespace core {

inline constexpr std::string_view kDataUrlPrefix = "data:application/json;charset=utf-8;base64,";

// Standard Base64 (RFC 4648) with '=' padding, appended to `out`.
void appendBase64(std::string_view bytes, std::string& out);
// The JSON text as a data URL.
std::string toDataUrl(std::string_view json);

}  // namespace core
