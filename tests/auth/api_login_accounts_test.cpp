// The stored account list: one entry per user, the latest sign-in last and the only one checked.
#include <gtest/gtest.h>

#include "tests/auth/api_login_test_support.h"

namespace api_login_accounts_test {

using auth_test::authed;
using auth_test::userRecord;

namespace {

// "uid:check" per entry, in order.
QStringList entries(const std::optional<QString> &stored)
{
    // Reduces the stored text to short strings such as "a:0", "b:1", so that order and check marks
    // are compared in one step.
    QStringList out;
    const auto list = json_util::parse(stored.value_or(QString()));
    // A marker instead of an empty result, so that unreadable text cannot pass for a list without
    // accounts.
    if (!list || !list->is_array())
        return {QStringLiteral("<not a list>")};
    for (const Json &entry : *list)
        out << QStringLiteral("%1:%2").arg(json_util::text(entry, "user_uid"), json_util::flag(entry, "check")
                                                                                   ? QStringLiteral("1")
                                                                                   : QStringLiteral("0"));
    return out;
}

// The entries keep the given order and flags, and all carry the token "tok", which differs from
// the one saved later.
QString listOf(std::initializer_list<std::pair<const char *, bool>> accounts)
{
    Json list = Json::array();
    for (const auto &[uid, check] : accounts) {
        Json entry = userRecord(QString::fromLatin1(uid), QStringLiteral("tok"));
        entry["check"] = check;
        list.push_back(entry);
    }
    return json_util::dump(list);
}

} // namespace

class ApiLoginAccounts : public AuthTestBase {};

TEST_F(ApiLoginAccounts, SaveAccountPutsTheRecordLastAndChecksOnlyIt)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        const char *uid;
        QStringList expected;
    };
    // The first four rows all count as having no accounts. In "an earlier account again", a:0 b:1
    // becomes b:0 a:1: the old entry for a is dropped, b loses its mark and a goes to the end.
    const Case cases[] = {
        {"nothing stored", std::nullopt, "a", {"a:1"}},
        {"empty text", QString(), "a", {"a:1"}},
        {"the text null", QStringLiteral("null"), "a", {"a:1"}},
        {"empty list", QStringLiteral("[]"), "a", {"a:1"}},
        {"same account again", listOf({{"a", true}}), "a", {"a:1"}},
        {"a second account", listOf({{"a", true}}), "b", {"a:0", "b:1"}},
        {"an earlier account again", listOf({{"a", false}, {"b", true}}), "a", {"b:0", "a:1"}},
        {"several checked before",
         listOf({{"a", true}, {"b", true}, {"c", false}}),
         "d",
         {"a:0", "b:0", "c:0", "d:1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new keychain for each row, otherwise the list saved by the row before would still be
        // there.
        useKeychain(std::make_unique<InMemorySecureStore>());
        // Without a value nothing is written, which keeps "nothing stored" distinct from "empty
        // text".
        if (c.stored) {
            ASSERT_TRUE(run(SpUtil::saveSwitchAccount(*c.stored)));
        }
        AuthedInfo record = authed(userRecord(QString::fromLatin1(c.uid), QStringLiteral("tok-new")));
        // Handed in unchecked, so the mark on the last entry must come from saveAccount itself.
        record.check = false;
        run(ApiLogin::instance().saveAccount(record));
        EXPECT_EQ(entries(storedAccounts()), c.expected);
        // The entry is the record as given, not an older copy of it.
        const auto list = json_util::parse(storedAccounts().value_or(QString()));
        // Stops here if the list cannot be read, since the next line dereferences it.
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(list->back()["token"], "tok-new");
    }
}

TEST_F(ApiLoginAccounts, AListThatCannotBeDecodedEndsTheCallAndStaysAsItWas)
{
    // In turn: no JSON, an object in place of a list, an entry whose user id is a number, and an
    // entry that is no object.
    const char *const stored[] = {"not json", R"({"user_uid":"a"})", R"([{"user_uid":5,"nickname":"n"}])",
                                  R"(["a"])"};
    for (const char *text : stored) {
        SCOPED_TRACE(text);
        useKeychain(std::make_unique<InMemorySecureStore>());
        ASSERT_TRUE(run(SpUtil::saveSwitchAccount(QString::fromUtf8(text))));
        EXPECT_THROW(run(ApiLogin::instance().saveAccount(
                         authed(userRecord(QStringLiteral("b"), QStringLiteral("t"))))),
                     AccountListError);
        // The text must match exactly, so neither a repaired list nor one with b added would pass.
        EXPECT_EQ(storedAccounts(), QString::fromUtf8(text));
    }
}

} // namespace api_login_accounts_test
