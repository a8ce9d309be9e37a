#pragma once

#include <QString>

#include <functional>

#include "app/components/list/paged_record_model.h"
#include "app/views/voice_live/entity/room_info_entity.h"

// The user's past meetings, 20 a page, filtered by the keyword the page hands over when each load starts.
// A refused or unreadable page reads as an empty one: a refresh then empties the list, a load for more
// ends it. Signed out, a load fails and the list stays as it is.
class HistoryMeetingListModel : public PagedRecordModel<voice_live::RoomInfoEntity> {
    Q_OBJECT
public:
    enum Role { CodeRole = Qt::UserRole + 1, DetailRole, HasSummaryRole };
    static constexpr int kPageSize = 20;

    // `keyword` is asked when a load starts.
    explicit HistoryMeetingListModel(std::function<QString()> keyword, QObject *parent = nullptr);

    static QCoro::Task<ListPage<voice_live::RoomInfoEntity>> fetch(int page, int pageSize, QString keyword);

protected:
    QVariant recordData(const voice_live::RoomInfoEntity &record, int role) const override;
};
