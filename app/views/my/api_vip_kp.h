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

private:
    ApiVipKp() = default;
};
