#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// Feedback and the automatic reply of the stand-in service. One instance per DevService, made on first use.
// The caller is the signed-in user the request's "uid" and "satoken" headers prove (while no account is
// registered, the userId the request names); a request for another user is refused.
//
//   POST io-user/api/feedback/addFeedback  plain {type, content, imgs, tel, userId}: the record is kept
//                                          (records()); data none
//   POST io-user/api/user/getAutomaticReply  plain {}: data, plain, [{"content": the caller's stored
//                                          reply}], or [] when there is none
//   POST io-user/api/user/updateAutomaticReplyStatusAndInfo  envelope {userId, status "1"/"0", content?}:
//                                          stored in that user's record as automaticReplyStatus and
//                                          automaticReplyContent (so getFriendsInfo shows them)
// Refusals (status 10001 with a message): another user's id, an unknown user, a status other than
// "1" or "0". devservice/failures refuses any of the three paths as it does every other.
class FeedbackEndpoints : public QObject {
    Q_OBJECT
public:
    static FeedbackEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // The feedback records kept, oldest first, each as it was sent.
    const QList<Json> &records() const { return m_records; }

private:
    explicit FeedbackEndpoints(DevService &dev);

    // The proven caller; empty when the request proves none. `named` is the user id the request names.
    QString callerOf(const DevService::Request &request, const QString &named) const;

    DevService &m_dev;
    QList<Json> m_records;
};
