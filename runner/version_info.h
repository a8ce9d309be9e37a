#pragma once

// The program's identity as the desktop shows it.
namespace version_info {
inline constexpr const char kProductName[] = "Telvi";
inline constexpr const char kVersion[] = "2.0.8+219";
inline constexpr const char kInternalName[] = "pelorin";
} // namespace version_info
