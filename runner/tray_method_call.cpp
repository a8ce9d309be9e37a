#include "runner/tray_method_call.h"

#include "runner/tray_icon.h"

void HandleTrayMethodCall(TrayIcon *tray, const MethodCall &call, MethodResult &result)
{
    if (call.method() != tray_channel::kSetUnreadCount) {
        result.notImplemented();
        return;
    }
    // Only the two integer widths count; a float holding a whole number or a numeric text does not.
    if (!call.arguments().isInteger()) {
        result.error(tray_channel::kInvalidCount, std::string(tray_channel::kNotAnInteger));
        return;
    }
    const int64_t count = call.arguments().longValue();
    if (count < 0) {
        result.error(tray_channel::kInvalidCount, std::string(tray_channel::kNegative));
        return;
    }
    if (tray != nullptr)
        tray->SetUnreadCount(count);
    result.success();
}
