#pragma once

#include "engine/method_call.h"
#include "engine/method_result.h"

class TrayIcon;

// The tray channel through which the app reports its unread count.
namespace tray_channel {

inline constexpr const char kChannelName[] = "marvo.desktop/tray";
inline constexpr const char kSetUnreadCount[] = "setUnreadCount";
inline constexpr const char kInvalidCount[] = "invalid_count";
inline constexpr const char kNotAnInteger[] = "The unread count must be an integer.";
inline constexpr const char kNegative[] = "The unread count must be non-negative.";

} // namespace tray_channel

// "setUnreadCount" takes a non-negative 32- or 64-bit integer and passes it to `tray`; anything else is the
// error "invalid_count" and leaves the count unchanged. Other methods are not implemented.
void HandleTrayMethodCall(TrayIcon *tray, const MethodCall &call, MethodResult &result);
