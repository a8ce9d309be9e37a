/*
 * Decodes a room-list reply into records and serves them as the rows of a flat list. Row 0 is the
 * date line, so the record at position n stands in row n + 1; recordAt() undoes that shift for
 * data() and for callers. Display values are worked out on request from the record, the stored day
 * and the set of joining codes. That set is kept apart from the records, so it outlives a change
 * of list.
 */
#include "app/views/meeting/meeting_list_model.h"

#include "app/http/base_response.h"
#include "app/views/meeting/meeting_card.h"
#include "app/views/voice_live/entity/room_list_entity.h"
#include "l10n/s.h"

std::optional<std::vector<voice_live::RoomInfoEntity>> meetingRoomsOf(const BaseResponse &reply)
{
    // No value means the reply could not be used, whereas an empty vector means it was read and
    // held no meetings.
    if (!reply.isSuccess() || reply.data.is_null())
        return std::nullopt;
    try {
        Json data = reply.data;
        if (data.is_string()) {
            const std::optional<Json> decoded =
                json_util::parse(QString::fromStdString(data.get<std::string>()));
            if (!decoded)
                return std::nullopt;
            data = *decoded;
        }
        if (!data.is_object())
            return std::nullopt;
        const std::optional<voice_live::RoomListEntity> list =
            voice_live::RoomListEntity::fromJson(data, nullptr);
        if (!list)
            return std::nullopt;
        return list->lists.value_or(std::vector<voice_live::RoomInfoEntity>{});
    } catch (const std::exception &) {
        // The JSON accessors throw on a type mismatch; such a reply is treated like any other that
        // cannot be read.
        return std::nullopt;
    }
}

MeetingListModel::MeetingListModel(QObject *parent) : QAbstractListModel(parent) {}

void MeetingListModel::setMeetings(std::vector<voice_live::RoomInfoEntity> meetings, const QDate &today)
{
    // The reset makes views drop their old indexes. Pointers obtained from recordAt() before this
    // call are no longer valid after it.
    beginResetModel();
    m_meetings = std::move(meetings);
    m_today = today;
    endResetModel();
}

void MeetingListModel::setJoiningCodes(const QSet<QString> &codes)
{
    if (codes == m_joining)
        return;
    m_joining = codes;
    // With three meetings this covers rows 1 to 3; the date line has no badge. An empty model has
    // no rows to announce.
    if (!m_meetings.empty())
        emit dataChanged(index(1), index(int(m_meetings.size())), {BadgeRole});
}

const voice_live::RoomInfoEntity *MeetingListModel::recordAt(const QModelIndex &index)
{
    // The cast also rejects an invalid index, whose model is null.
    const auto *model = qobject_cast<const MeetingListModel *>(index.model());
    if (!model || index.row() < 1 || index.row() > int(model->m_meetings.size()))
        return nullptr;
    // Row 1 is element 0; with three meetings row 3 is the last, and row 4 was turned away above.
    return &model->m_meetings[std::size_t(index.row() - 1)];
}

bool MeetingListModel::isDateRow(const QModelIndex &index)
{
    return index.isValid() && index.row() == 0 && qobject_cast<const MeetingListModel *>(index.model());
}

int MeetingListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    if (parent.isValid() || m_meetings.empty())
        return 0;
    return int(m_meetings.size()) + 1;
}

QVariant MeetingListModel::data(const QModelIndex &index, int role) const
{
    if (isDateRow(index)) {
        if (role == Qt::DisplayRole)
            return meeting_card::dateLine(m_today);
        if (role == DateRowRole)
            return true;
        // Roles without a value here read as false when converted to bool, so the date line is not
        // joinable.
        return {};
    }
    const voice_live::RoomInfoEntity *room = recordAt(index);
    if (!room)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return room->roomName.value_or(S::current()->meeting_default_name());
    case DetailRole:
        return meeting_card::detailLine(*room);
    case StatusRole:
        return meeting_card::statusLabel(room->status);
    case BadgeRole:
        return meeting_card::badgeText(*room, m_joining.contains(meeting_card::roomCodeOf(*room)));
    case JoinableRole:
        return meeting_card::joinable(*room);
    case DateRowRole:
        return false;
    default:
        return {};
    }
}
