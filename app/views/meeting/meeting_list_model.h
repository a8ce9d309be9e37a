#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "app/views/voice_live/entity/room_info_entity.h"

class BaseResponse;

// The rooms of a room-list reply: its data as an object, or as JSON text holding one, read as a room list
// ("lists", else "list"; none of either is an empty list). None for a refusal, no data, or data that does
// not read.
std::optional<std::vector<voice_live::RoomInfoEntity>> meetingRoomsOf(const BaseResponse &reply);

// The lobby's list: the date line first, then one card per meeting in the order received; no row at all
// without meetings (the page shows its empty state then).
class MeetingListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1, StatusRole, BadgeRole, JoinableRole, DateRowRole };

    explicit MeetingListModel(QObject *parent = nullptr);

    void setMeetings(std::vector<voice_live::RoomInfoEntity> meetings, const QDate &today);
    const std::vector<voice_live::RoomInfoEntity> &meetings() const { return m_meetings; }
    // The codes whose join runs: their cards read "加入中…".
    void setJoiningCodes(const QSet<QString> &codes);

    // The meeting of a card row; nullptr for the date line or an index of another model.
    static const voice_live::RoomInfoEntity *recordAt(const QModelIndex &index);
    static bool isDateRow(const QModelIndex &index);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<voice_live::RoomInfoEntity> m_meetings;
    QSet<QString> m_joining;
    QDate m_today;
};
