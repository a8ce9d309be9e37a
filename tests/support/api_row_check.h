#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/components/loading_overlay.h"
#include "app/http/base_response.h"
#include "app/utils/im_toast.h"
#include "devservice/dev_service.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

// One operation of an API client checked at the devservice: the request is held until the loading overlay
// can be read, answered with a refusal that must come back unchanged (and toast only where the client asks
// for it), and then compared with what the service saw.
namespace api_row_check {

// Enciphered: the deciphered "newData" text (bare uid or JSON text). Plain: the JSON body of a POST, or the
// query of a GET (keys in the given order, values in their text forms).
enum class Form { enciphered, plain };

struct Expected {
    QString path;
    QByteArray method;
    Form form;
    QString sent;
    bool toast;
    bool overlay;
};

inline void check(DevService &dev, const std::function<QCoro::Task<BaseResponse>()> &call,
                  const Expected &row, const QString &refusal)
{
    dev.clearRequests();
    DevService::Reply reply = dev.envelopeReply(10010, std::nullopt, refusal);
    reply.hold = true;
    dev.queueReply(row.path, reply);
    auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
    auto running = foundations_test::captureTask(call(), out);
    ASSERT_TRUE(test_wait::until([&] { return dev.heldCount() == 1; }));
    EXPECT_EQ(LoadingOverlay::count() > 0, row.overlay);
    dev.releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return out->done; }));
    ASSERT_TRUE(out->value.has_value());
    // The pipeline's response comes back untouched.
    EXPECT_EQ(out->value->status, 10010);
    EXPECT_EQ(out->value->getMsg(), refusal);
    const QString toast = IMToast::currentToast() ? IMToast::currentText() : QString();
    EXPECT_EQ(toast == refusal, row.toast);
    EXPECT_EQ(LoadingOverlay::count(), 0);

    const auto sent = dev.lastRequest(row.path);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->method, row.method);
    if (row.form == Form::enciphered) {
        EXPECT_EQ(sent->newDataPlain, row.sent);
        return;
    }
    EXPECT_FALSE(sent->newDataPlain.has_value());
    const auto expected = json_util::parse(row.sent);
    ASSERT_TRUE(expected.has_value());
    if (row.method != "GET") {
        ASSERT_TRUE(sent->json.has_value());
        EXPECT_EQ(json_util::dump(*sent->json), row.sent);
        return;
    }
    QStringList sentKeys;
    // Read as the service reads them: a value's ',' or '/' arrives percent-encoded.
    for (const auto &item : sent->query.queryItems(QUrl::FullyDecoded))
        sentKeys << item.first;
    QStringList expectedKeys;
    for (auto it = expected->begin(); it != expected->end(); ++it) {
        expectedKeys << QString::fromStdString(it.key());
        const QString value =
            it->is_string() ? QString::fromStdString(it->get<std::string>()) : json_util::dump(*it);
        EXPECT_EQ(sent->query.queryItemValue(QString::fromStdString(it.key()), QUrl::FullyDecoded), value)
            << it.key();
    }
    EXPECT_EQ(sentKeys, expectedKeys);
}

} // namespace api_row_check
