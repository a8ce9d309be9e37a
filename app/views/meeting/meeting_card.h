#pragma once

#include <QDate>
#include <QString>

namespace voice_live {
struct RoomInfoEntity;
}

// What a meeting card of the lobby says, from its room record alone.
namespace meeting_card {

// "14:00-15:30" from a start and end of the form "yyyy-MM-dd HH:mm:ss" (the end is lastEndTime, else
// endTime); a start shorter than that is shown as it came; "" when neither is there.
QString timeRange(const voice_live::RoomInfoEntity &room);
// The time range, two blanks and the room code; the code alone without a time range.
QString detailLine(const voice_live::RoomInfoEntity &room);
// "运行中", "已结束", "未开始", else "未知".
QString statusLabel(const QString &status);
// "加入" / "加入中…" for a running meeting, "未开始" for one not started, else "已结束".
QString badgeText(const voice_live::RoomInfoEntity &room, bool joining);
// A running meeting with a room code.
bool joinable(const voice_live::RoomInfoEntity &room);
QString roomCodeOf(const voice_live::RoomInfoEntity &room);
// "今天3月5日" for 5 March.
QString dateLine(const QDate &today);

} // namespace meeting_card
