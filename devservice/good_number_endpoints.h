#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"

// The good-number catalogue and the numbers users own, of the stand-in service. One instance per
// DevService, made on first use. Kinds: 1 personal, 2 group.
//
//   GET  io-user/api/goodnumber/selectGoodNumbers          type: the seeded classes of the kind, in the
//                                                          data shape they were seeded in; none seeded []
//   POST io-user/api/goodnumber/selectGoodNumbersWithPage  number, type, classify, pageNum, pageSize: a page
//                                                          of the class's seeded numbers in the page shape
//                                                          set for it ({"records"} by default)
//   GET  io-user/api/goodnumber/selectMyGoodNumbers        userId, type: the caller's own numbers of the kind
//                                                          as [{"id", "number", "active", "bindGroupName"}]
//   POST io-user/api/goodnumber/equipGoodNumber            userId, gId, id: a personal number becomes the
//                                                          caller's account number (the profile and the
//                                                          friend search answer it) and the only active
//                                                          one; a group number is bound to gId when the
//                                                          caller owns or administers that group
//
// Lists answer only the caller's own userId, and equipping only the caller's own numbers: anything else gets
// 10001. A failure may be seeded per endpoint.
class GoodNumberEndpoints : public QObject {
    Q_OBJECT
public:
    enum class PageShape { records, list, dataRecords, jsonText };
    enum class Endpoint { classes, page, mine, equip };

    static GoodNumberEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // The classes' reply data of a kind, answered as it is (a value or a JSON text).
    void setClasses(int kind, const Json &data);
    // The numbers of a class (by its raw key) that pages hand out, and the shape their pages take.
    void setNumbers(int kind, const QString &rawClassify, const QList<Json> &numbers,
                    PageShape shape = PageShape::records);
    // Gives `uid` a number; answers its owned id.
    std::int64_t addOwned(const QString &uid, int kind, const QString &number, bool active = false,
                          const QString &bindGroupName = QString());
    // The list of `uid`'s numbers of a kind answered as this data, whatever it is.
    void setOwnedData(const QString &uid, int kind, const Json &data);
    // The endpoint answers this status with the message and no data until cleared (status 0).
    void setFailure(Endpoint endpoint, std::int64_t status, const QString &msg = QString());

    struct Owned {
        std::int64_t id = 0;
        QString uid;
        int kind = 0;
        QString number;
        bool active = false;
        QString gId;
        QString bindGroupName;
    };
    std::optional<Owned> owned(std::int64_t id) const;

private:
    explicit GoodNumberEndpoints(DevService &dev);

    struct Numbers {
        QList<Json> numbers;
        PageShape shape = PageShape::records;
    };
    struct Failure {
        std::int64_t status = 0;
        QString msg;
    };

    DevService::Reply page(const Json &params) const;
    DevService::Reply mine(const DevService::Request &request);
    DevService::Reply equip(const DevService::Request &request);
    std::optional<DevService::Reply> failureOf(Endpoint endpoint) const;

    DevService &m_dev;
    QHash<int, Json> m_classes;
    QHash<QString, Numbers> m_numbers; // by kind and raw class key
    QList<Owned> m_owned;
    QHash<QString, Json> m_ownedData; // by uid and kind
    QHash<int, Failure> m_failures;
    std::int64_t m_nextId = 1;
};
