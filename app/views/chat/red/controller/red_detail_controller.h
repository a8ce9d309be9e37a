#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/views/chat/red/model/red_grab_list_model.h"
#include "app/views/chat/red/model/red_packet_detail_model.h"

struct RedPacketArguments;

// The red packet's detail: the packet, every claim with the best-luck marks and the signed-in user's own
// claim. Made by the detail page, which asks getRedDetail once when it has an id.
class RedDetailController : public QObject {
    Q_OBJECT
public:
    explicit RedDetailController(const RedPacketArguments &arguments, QObject *parent = nullptr);

    // The signed-in user's id, empty when none; every red-packet query goes out with it.
    static QString _uid();

    const QString &avatar() const { return m_avatar; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &id() const { return m_id; }
    const std::optional<RedPacketDetailModel> &detail() const { return m_detail; }
    const QList<RedGrabListModel> &records() const { return m_records; }
    const std::optional<RedGrabListModel> &myRecord() const { return m_myRecord; }

    // Asks the service for the packet and its claims and takes in what the reply holds; a failed query or
    // data of another shape changes nothing, a mistyped value stops the reading where it stands.
    QCoro::Task<void> getRedDetail();
    // The reading of a successful reply's data (an object; anything else is ignored) for the user `uid`.
    void takeDetail(const Json &data, const QString &uid);
    // "已领取<used>/<total>, 已抢完!" or "..., 剩余<amount>"; empty without a detail.
    QString getRedText() const;
    // The big amount: the own claim, else for the sender the total, else "已抢完"; empty when there is
    // nothing to show.
    QString priceText() const;

signals:
    void changed();

private:
    void findMyRecord(const QString &uid);
    void markBestLuck();

    QString m_avatar;
    QString m_name;
    std::optional<QString> m_id;
    std::optional<RedPacketDetailModel> m_detail;
    QList<RedGrabListModel> m_records;
    std::optional<RedGrabListModel> m_myRecord;
};
