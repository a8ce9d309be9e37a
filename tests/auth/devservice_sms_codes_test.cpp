// The stand-in service's SMS codes: random, per phone and scene, five minutes, once.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <chrono>

#include "devservice/sms_codes.h"

namespace devservice_sms_codes_test {

namespace {

class SmsCodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        codes.setClock([this] { return now; });
    }

    void pass(std::chrono::milliseconds step) { now += step.count(); }

    qint64 now = 1'700'000'000'000;
    SmsCodes codes;
    const QString phone = QStringLiteral("13900000001");
};

} // namespace

TEST_F(SmsCodesTest, CodesAreSixRandomDigitsAndANewOneReplacesTheOldOfItsScene)
{
    const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const SmsCodes::Sent sent = codes.issue(phone, QStringLiteral("login"));
        EXPECT_TRUE(sixDigits.match(sent.code).hasMatch()) << sent.code.toStdString();
        seen.insert(sent.code);
    }
    EXPECT_GT(seen.size(), 15) << "no fixed code";

    const QString first = codes.issue(phone, QStringLiteral("login")).code;
    const QString second = codes.issue(phone, QStringLiteral("login")).code;
    if (first != second)
        EXPECT_FALSE(codes.check(phone, first)) << "the earlier code of the scene is replaced";
    EXPECT_TRUE(codes.check(phone, second));
    EXPECT_EQ(codes.latest(phone)->code, second);
}

TEST_F(SmsCodesTest, ACheckKeepsTheCodeTheUseSpendsItAndOnlyForItsSceneAndPhone)
{
    const QString code = codes.issue(phone, QStringLiteral("password_change")).code;
    EXPECT_FALSE(codes.check(QStringLiteral("13900000002"), code)) << "another phone";
    EXPECT_TRUE(codes.check(phone, code));
    EXPECT_TRUE(codes.check(phone, code)) << "a check does not spend it";
    EXPECT_FALSE(codes.spend(phone, QStringLiteral("login"), code)) << "another scene";
    EXPECT_TRUE(codes.spend(phone, QStringLiteral("password_change"), code));
    EXPECT_FALSE(codes.spend(phone, QStringLiteral("password_change"), code)) << "once";
    EXPECT_FALSE(codes.check(phone, code));
    EXPECT_FALSE(codes.latest(phone).has_value());
}

TEST_F(SmsCodesTest, ACodeLastsFiveMinutes)
{
    const QString code = codes.issue(phone, QStringLiteral("tel_change")).code;
    pass(std::chrono::minutes(5) - std::chrono::milliseconds(1));
    EXPECT_TRUE(codes.check(phone, code));
    pass(std::chrono::milliseconds(1));
    EXPECT_FALSE(codes.check(phone, code));
    EXPECT_FALSE(codes.spend(phone, QStringLiteral("tel_change"), code));
    EXPECT_FALSE(codes.latest(phone).has_value());
}

TEST_F(SmsCodesTest, FiveWrongCodesVoidEveryCodeOfThePhone)
{
    const QString code = codes.issue(phone, QStringLiteral("register")).code;
    const QString wrong =
        code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < SmsCodes::kMaxFailures - 1; ++i)
        EXPECT_FALSE(codes.check(phone, wrong));
    EXPECT_TRUE(codes.check(phone, code)) << "still valid after four misses";
    EXPECT_FALSE(codes.spend(phone, QStringLiteral("register"), wrong));
    EXPECT_FALSE(codes.check(phone, code)) << "void after the fifth";
    // A new code starts afresh.
    const QString next = codes.issue(phone, QStringLiteral("register")).code;
    EXPECT_TRUE(codes.spend(phone, QStringLiteral("register"), next));
}

TEST_F(SmsCodesTest, OnlyTheKnownScenes)
{
    for (const char *scene : {"login", "register", "password_change", "tel_change", "update_pay_pwd"})
        EXPECT_TRUE(SmsCodes::knownScene(QString::fromLatin1(scene))) << scene;
    for (const char *scene : {"", "LOGIN", "admin"})
        EXPECT_FALSE(SmsCodes::knownScene(QString::fromLatin1(scene))) << scene;
}

} // namespace devservice_sms_codes_test
