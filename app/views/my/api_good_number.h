#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// Kinds of good number, sent as "type": a personal number becomes the account's number, a group number
// the group's.
namespace good_number_kind {
inline constexpr int personal = 1;
inline constexpr int group = 2;
} // namespace good_number_kind

// One number on sale. Read only by fromJson, which never fails.
struct GoodNumberItem {
    QString id = QStringLiteral("0"); // the record id, sent as an integer when buying
    QString number = QStringLiteral("--");
    std::optional<QString> price;
    int type = 0;
    std::optional<QString> ext1; // the number's own price, shown before any other

    static GoodNumberItem fromJson(const Json &json);
};

// One class of numbers as the market lists it, with the numbers that come with it.
struct GoodNumberTypeItem {
    std::int64_t id = 0;
    int type = 0;
    std::optional<QString> price;
    std::optional<QString> iosPrice;
    QString rawClassify; // the key the paged number list is asked for
    QString classify;    // never empty: "通用靓号" stands in for a class without one
    QList<GoodNumberItem> goodNumberList;

    static GoodNumberTypeItem fromJson(const Json &json);
};

// One good number the signed-in user owns.
struct OwnedGoodNumber {
    std::int64_t id = 0;
    QString number;
    bool active = false; // personal: the account's current number; group: bound to a group
    QString bindGroupName;

    static OwnedGoodNumber fromJson(const Json &json);
};

// The tolerant readers of the good-number replies: whatever the shape (a value, its JSON text, wrapped
// in "data" / "records" / "list"), they answer the object members found, and an empty list for anything
// they cannot read. They never fail.
namespace good_number_reader {
QList<Json> parseTypeListFromData(const Json &data);
QList<Json> parseNumberListFromData(const Json &data);
// The text of a value (5 -> "5", true -> "true"); none for null.
std::optional<QString> textOf(const Json &value);
// The integer that the value's text parses to; 0 otherwise (5.0 -> 0).
std::int64_t integerOf(const Json &value);
} // namespace good_number_reader

// The client of the good-number endpoints. It keeps no state; every operation answers the pipeline's
// response unchanged (never fails). Parameters go in plain form and the replies' data are not deciphered.
class ApiGoodNumber {
public:
    static ApiGoodNumber &instance();

    static constexpr int kPageSize = 12;

    // The classes of a kind with their first numbers. Quiet.
    QCoro::Task<BaseResponse> selectGoodNumbers(int kind);
    // One page (from 1) of a class's numbers, kPageSize a page. Shows the loading overlay, no error toast.
    QCoro::Task<BaseResponse> selectGoodNumbersWithPage(QString rawClassify, int page, int kind);
    // The numbers of a kind that `userId` owns. Quiet.
    QCoro::Task<BaseResponse> selectMyGoodNumbers(int kind, QString userId);
    // Makes an owned personal number the account's number, or binds an owned group number to `gId`
    // ("" for none). Error toast and loading overlay on.
    QCoro::Task<BaseResponse> equipGoodNumber(QString gId, std::int64_t id, QString userId);
    // Buying is for the phone app: sends nothing and answers DesktopPayment::blockedResponse().
    QCoro::Task<BaseResponse> saveGoodNumberByIosCoin(QString gId, QString numberId, QString userId);

private:
    ApiGoodNumber() = default;
};
