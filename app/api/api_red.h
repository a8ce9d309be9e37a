#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the red-packet endpoints. No state. Queries are GET requests with plain parameters and the
// error toast; the two operations that move money are answered locally (the desktop client cannot pay)
// without any request.
class ApiRed {
public:
    static ApiRed &instance();

    // Data: an object with "receive" or "received" true when the user has claimed the packet, and "status"
    // in the packet's codes; the service may send it encrypted as a text.
    QCoro::Task<BaseResponse> redEnvelopeQueryRedStatus(QString id, QString uid);
    QCoro::Task<BaseResponse> redEnvelopeQueryInfo(QString id, QString uid);
    QCoro::Task<BaseResponse> redEnvelopeSendRedEnvelopeQuery(QString uid, QString year);
    QCoro::Task<BaseResponse> redEnvelopeRecordGetRedEnvelopeQuery(QString uid, QString year);

    // DesktopPayment::blockedResponse(), nothing sent.
    QCoro::Task<BaseResponse> redEnvelopeAdd(QString destType, QString destId, QString exclusiveUid,
                                             QString count, QString password, QString amount,
                                             QString greeting, QString kind);
    QCoro::Task<BaseResponse> redEnvelopeGrab(QString id, QString uid);

private:
    ApiRed() = default;
};
