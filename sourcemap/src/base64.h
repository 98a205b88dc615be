#pragma once

// The Base64 alphabet (RFC 4648): the digits of a mappings text, and of the
// data URL that carries a whole map.
namespace sourcemap::base64 {

inline constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace sourcemap::base64
