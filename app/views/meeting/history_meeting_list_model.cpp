/*
 * Loads the signed-in user's past meetings page by page and answers the roles that the row
 * delegate reads. The base model calls the lambda passed by the constructor for a page, which asks
 * for the current keyword and hands it to fetch. recordData then turns a loaded record into text
 * or a flag.
 */
#include "app/views/meeting/history_meeting_list_model.h"

#include "app/provider/user_info_vm.h"
#include "app/views/meeting/meeting_list_model.h"
#include "app/views/voice_live/api_voice_live.h"
#include "l10n/s.h"

HistoryMeetingListModel::HistoryMeetingListModel(std::function<QString()> keyword, QObject *parent)
    : PagedRecordModel(
          [keyword = std::move(keyword)](int page, int pageSize) {
              // Calling an empty std::function would throw, so a missing one counts as no keyword.
              // fetch is static, so the lambda needs nothing from the model under construction.
              return fetch(page, pageSize, keyword ? keyword() : QString());
          },
          parent)
{
    setPageSize(kPageSize);
}

// The keyword is taken by value because the coroutine still needs it after its caller has
// returned.
QCoro::Task<ListPage<voice_live::RoomInfoEntity>> HistoryMeetingListModel::fetch(int page, int pageSize,
                                                                                 QString keyword)
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty())
        co_return ListPage<voice_live::RoomInfoEntity>::failed(0, QStringLiteral("signed out"));
    const BaseResponse reply =
        co_await voice_live::ApiVoiceLive::instance().getRoomList(page, pageSize, uid, keyword.trimmed());
    co_return ListPage<voice_live::RoomInfoEntity>::of(
        meetingRoomsOf(reply).value_or(std::vector<voice_live::RoomInfoEntity>{}));
}

QVariant HistoryMeetingListModel::recordData(const voice_live::RoomInfoEntity &record, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        // The default name replaces an absent name; a name that is present but empty stays empty.
        return record.roomName.value_or(S::current()->meeting_default_name());
    case CodeRole:
        return record.roomCode.value_or(QString());
    case DetailRole:
        return S::current()->meeting_history_detail(record.updateTime.value_or(QString()),
                                                    record.initiator.value_or(QString()));
    case HasSummaryRole:
        // Absent and empty minutes count the same, so neither brings up the button.
        return !record.summary.value_or(QString()).isEmpty();
    default:
        return {};
    }
}
