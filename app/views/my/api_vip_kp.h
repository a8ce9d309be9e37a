#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the VIP member endpoints. It keeps no state: each operation sends one request and answers
// the pipeline's response unchanged (it never fails). Neither shows the loading overlay.
class ApiVipKp {
public:
    static ApiVipKp &instance();

    // The stored automatic reply: data is a plain array of records with the key "content". Silent.
    QCoro::Task<BaseResponse> getAutomaticReply();
    // Stores the automatic reply's switch ("1" on, "0" off) for `userId`, and its text when `content` is
    // given (the key is left out otherwise). Enciphered; the error toast is on.
    QCoro::Task<BaseResponse>
    updateAutomaticReplyStatusAndInfo(QString status, QString userId,
                                      std::optional<QString> content = std::nullopt);

    // The durations of one VIP level ("1" VIP, "2" SVIP, "3" SSVIP): data is a plain array of records. The
    // error toast is on. Writes a debug line of the reply (debug output only, never the diagnostics log).
    QCoro::Task<BaseResponse> getVipPriceList(QString categoryId);
    // A purchase needs the app's payment: answers the payment gate's refusal and sends nothing.
    QCoro::Task<BaseResponse> purchaseVip(QString userId, QString itemId);

private:
    ApiVipKp() = default;
};
