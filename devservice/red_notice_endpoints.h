#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// Red-packet status and system notices of the stand-in service. One instance per DevService, made on first
// use.
//
//   GET io-user/api/redEnvelope/queryRedStatus    id, uid: the status set for the packet id, as a plain
//                                                 object or as its ciphertext; an unknown id answers
//                                                 {"receive": false, "status": "1"}; a failure set for the
//                                                 id answers that status with "红包不存在"
//   GET io-user/api/admin/systemNotice/queryInfo/<id>: the notice set for the id; 10001 "公告不存在" for
//                                                 an unknown id or while failing
class RedNoticeEndpoints : public QObject {
    Q_OBJECT
public:
    static RedNoticeEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    void setRedStatus(const QString &id, const Json &data, bool enciphered = false);
    void setRedStatusFailure(const QString &id, std::int64_t status);
    void setNotice(std::int64_t id, const Json &record);
    void setNoticeFails(bool fails) { m_noticeFails = fails; }

private:
    explicit RedNoticeEndpoints(DevService &dev);

    struct RedStatus {
        Json data;
        bool enciphered = false;
        std::optional<std::int64_t> failure;
    };

    DevService &m_dev;
    QHash<QString, RedStatus> m_red;
    QHash<std::int64_t, Json> m_notices;
    bool m_noticeFails = false;
};
