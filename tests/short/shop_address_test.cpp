// The shop address: what it asks for, and the token in it encoded so it cannot add keys, and never logged.
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/views/shop/shop_address.h"
#include "app/views/shop/shop_web_view.h"

namespace shop_address_test {

namespace {

// Checks the address that shop_address::build() makes, both as text and as a parsed query, and
// then that a ShopWebView opened on such an address logs no part of the token. For the second
// check capture() stands in as Qt's message handler and gathers each message here. The list is a
// global because Qt takes a plain function as handler, which cannot carry state of its own.
QStringList captured;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}

TEST(ShopAddressTest, EachTargetAndAHostileTokenComeOutEncoded)
{
    const QString base = QStringLiteral("https://shop.example.com/h5");
    // Put in raw, the & would end the value and add toWallet=1 as a key of its own; the +, % and =
    // each have a meaning in a query too.
    const QString token = QStringLiteral("a&toWallet=1 b+c/%d=");
    struct Case {
        shop_address::Target target;
        QString productId;
        QList<QPair<QString, QString>> items;
    };
    const Case cases[] = {
        {shop_address::Target::productPicker, {}, {{"param", token}, {"toProduct", "1"}}},
        {shop_address::Target::wallet, {}, {{"param", token}, {"toWallet", "1"}}},
        {shop_address::Target::goodDetail,
         QStringLiteral("77&x=1"),
         {{"param", token}, {"toGoodDetail", "1"}, {"productId", "77&x=1"}}},
    };
    for (const Case &c : cases) {
        const QString address = shop_address::build(base, token, c.target, c.productId);
        SCOPED_TRACE(address.toStdString());
        EXPECT_TRUE(address.startsWith(base + QStringLiteral("?param=a%26toWallet%3D1%20b%2Bc%2F%25d%3D&")));
        const QUrl url(address);
        ASSERT_TRUE(url.isValid());
        // FullyEncoded hands the values over with their escapes intact, so the single decoding
        // below gives back the exact text: %25d becomes %d and is not decoded again.
        const QUrlQuery query(url);
        QList<QPair<QString, QString>> items;
        for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
            items << qMakePair(key, QUrl::fromPercentEncoding(value.toLatin1()));
        EXPECT_EQ(items, c.items);
    }
    // No token: an empty value, not the text of a missing one.
    EXPECT_EQ(shop_address::build(base, QString(), shop_address::Target::wallet).toStdString(),
              (base + QStringLiteral("?param=&toWallet=1")).toStdString());
}

TEST(ShopAddressTest, TheShopPageKeepsTheAddressOutOfTheDebugOutput)
{
    const QString token = QStringLiteral("secret token&=");
    const QString address = shop_address::build(QStringLiteral("https://shop.example.com/h5"), token,
                                                shop_address::Target::goodDetail, QStringLiteral("9"));
    captured.clear();
    // The former handler is kept so that later tests log as before.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    {
        // The page lives in its own block, so messages from its destruction are captured as well.
        ShopWebView page(address);
        page.resize(360, 640);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(page.address(), address);
    }
    qInstallMessageHandler(previous);
    for (const QString &line : captured) {
        // Percent-encoding leaves letters as they are, so this one word finds the token both raw
        // and encoded.
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("secret%20token"))) << line.toStdString();
    }
}

} // namespace

} // namespace shop_address_test
