#pragma once

#include <string>
#include <string_view>

/// The text form of content digests.
namespace core::ContentFingerprint {

/// SHA-256 of the bytes as 64 lower-case hexadecimal digits. Never fails.
std::string sha256Hex(std::string_view bytes);

}  // namespace core::ContentFingerprint
