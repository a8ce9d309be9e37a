#pragma once

#include <QString>
#include <QtGlobal>

// The texts of the notification-area icon.
namespace tray_text {

inline constexpr const char kProductName[] = "Telvi";
// Room for the tooltip in UTF-16 code units, the terminator included.
inline constexpr int kTooltipCapacity = 128;

// `text` cut to fit `capacity` UTF-16 units including a terminator, never leaving half a surrogate pair.
QString cutToCapacity(const QString &text, int capacity);

// "Telvi" alone, or "Telvi - N 条未读" for a positive count, cut to the tooltip capacity.
QString tooltipFor(qint64 unreadCount);

} // namespace tray_text
