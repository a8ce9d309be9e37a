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
//   GET io-user/api/redEnvelope/queryInfo         id, uid: the detail set for the packet id, plain or as
//                                                 ciphertext; an unknown id answers 10001 "红包不存在", a
//                                                 failure set for it that status
//   GET io-user/api/redEnvelope/sendRedEnvelopeQuery            uid, year: the summary of the packets the
//   GET io-user/api/redEnvelopeRecord/getRedEnvelopeQuery       user sent / received that year, plain or as
//                                                 ciphertext; none set answers {"num": 0, "totalPrice":
//                                                 "0.00", "list": []}, a failure set for it that status
//   The four red-packet queries answer only the signed-in caller's own "uid" (its session headers, once
//   accounts exist): an empty "uid", another user's, or none proven get 10001 "无权限".
//   GET io-user/api/admin/systemNotice/queryInfo/<id>: the notice set for the id; 10001 "公告不存在" for
//                                                 an unknown id or while failing
class RedNoticeEndpoints : public QObject {
    Q_OBJECT
public:
    static RedNoticeEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    void setRedStatus(const QString &id, const Json &data, bool enciphered = false);
    void setRedStatusFailure(const QString &id, std::int64_t status);
    void setRedInfo(const QString &id, const Json &data, bool enciphered = false);
    void setRedInfoFailure(const QString &id, std::int64_t status);
    enum class Yearly { sent, received };
    void setYearly(Yearly which, const QString &uid, const QString &year, const Json &data,
                   bool enciphered = false);
    void setYearlyFailure(Yearly which, const QString &uid, const QString &year, std::int64_t status);
    void setNotice(std::int64_t id, const Json &record);
    void setNoticeFails(bool fails) { m_noticeFails = fails; }

private:
    explicit RedNoticeEndpoints(DevService &dev);

    // One seeded answer: data (plain or enciphered) or a failure status.
    struct Seeded {
        Json data;
        bool enciphered = false;
        std::optional<std::int64_t> failure;
    };

    DevService::Reply answer(const Seeded &seeded, const QString &failureMsg) const;
    // Whether the request's "uid" names a user and the request comes from that user.
    bool fromItsUser(const DevService::Request &request) const;
    static QString yearlyKey(Yearly which, const QString &uid, const QString &year);

    DevService &m_dev;
    QHash<QString, Seeded> m_red;
    QHash<QString, Seeded> m_info;
    QHash<QString, Seeded> m_yearly;
    QHash<std::int64_t, Json> m_notices;
    bool m_noticeFails = false;
};
