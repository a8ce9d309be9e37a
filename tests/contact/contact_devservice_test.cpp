/*
 * Drives the test service's friend operations through the real client calls and checks both sides:
 * what a call answers and what later lists and relations show. Each test signs in "u1" first and
 * then creates the people it needs, since the requests carry the signed-in uid. Searches are
 * compared row by row, a scripted refusal is read from status and message, and the last test
 * follows one friend through remark, star, block and deletion.
 */
#include <gtest/gtest.h>

#include "app/api/api_contact.h"
#include "tests/contact/contact_test_support.h"

namespace contact_devservice_test {

// The stand-in service's friend side, driven through the client.
class ContactService : public ContactTest {
protected:
    // Turns a reply whose data cannot be read as JSON into nullopt, which the search test uses as
    // the sign for "nobody found".
    static std::optional<Json> record(const BaseResponse &response)
    {
        auto read = response.read<Json>();
        return read ? std::optional<Json>(*read) : std::nullopt;
    }
};

TEST_F(ContactService, FindsUsersByIdWithTheFriendshipOrByPhoneOrAccountNumber)
{
    signInAs(QStringLiteral("u1"));
    // The remark belongs to the relation between u1 and a1, while phone and account number belong
    // to Amy herself. Sam below is a person without a relation, so his remark must stay unset.
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"),
             Json{{"friendRemark", "Aunt"}}, Json{{"phone", "13800000001"}, {"accountNumber", "amy88"}});
    person(QStringLiteral("s1"), QStringLiteral("Sam"), Json{{"phone", "13900000002"}});

    struct Row {
        const char *name;
        std::function<QCoro::Task<BaseResponse>()> call;
        std::optional<QString> uid; // none: no data
        std::optional<QString> remark;
    };
    const std::vector<Row> rows = {
        {"friend by id", [] { return ApiContact::instance().searchUserByUserId(QStringLiteral("a1")); }, "a1",
         "Aunt"},
        {"stranger by id", [] { return ApiContact::instance().searchUserByUserId(QStringLiteral("s1")); },
         "s1", std::nullopt},
        {"by phone", [] { return ApiContact::instance().searchUserByPhone(QStringLiteral("13900000002")); },
         "s1", std::nullopt},
        {"by account number",
         [] { return ApiContact::instance().searchUserByPhone(QStringLiteral("amy88")); }, "a1", "Aunt"},
        {"nobody", [] { return ApiContact::instance().searchUserByPhone(QStringLiteral("000")); },
         std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const BaseResponse response = run(row.call());
        // Finding nobody still counts as success; the absent data is what tells it.
        ASSERT_TRUE(response.isSuccess());
        const auto data = record(response);
        // Compares presence before content, so an unexpected hit for "000" fails here and does not
        // slip through the `continue`.
        ASSERT_EQ(data.has_value(), row.uid.has_value());
        if (!data)
            continue;
        auto info = AuthedInfo::fromJson(*data);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->user_uid, row.uid);
        EXPECT_EQ(info->friendRemark, row.remark);
    }
}

TEST_F(ContactService, CheckCountRefusesWhenScripted)
{
    signInAs(QStringLiteral("u1"));
    person(QStringLiteral("s1"), QStringLiteral("Sam"));
    // The same call passes before the refusal is scripted, which shows that the refusal below
    // comes from the script and not from Sam.
    EXPECT_TRUE(run(ApiContact::instance().friendCount(QStringLiteral("s1"), 0)).isSuccess());
    contacts().setCheckCountRefusal(std::make_pair(10020, QStringLiteral("今日添加次数已达上限")));
    const BaseResponse refused = run(ApiContact::instance().friendCount(QStringLiteral("s1"), 0));
    EXPECT_EQ(refused.status, 10020);
    EXPECT_EQ(refused.getMsg(), QStringLiteral("今日添加次数已达上限"));
}

TEST_F(ContactService, RemarksBlocksStarsAndDeletionsChangeWhatTheListsAnswer)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"));
    auto &api = ApiContact::instance();
    ASSERT_TRUE(
        run(api.setFriendRemark(QStringLiteral("a1"), QStringLiteral("from work"), QStringLiteral("Aunt")))
            .isSuccess());
    ASSERT_TRUE(run(api.markStar(QStringLiteral("a1"))).isSuccess());
    ASSERT_TRUE(run(api.addBlackList(QStringLiteral("a1"), QStringLiteral("1"))).isSuccess());
    // A star needs an existing relation, so a uid nobody has is refused.
    EXPECT_FALSE(run(api.markStar(QStringLiteral("nobody"))).isSuccess());

    loadFriends();
    ASSERT_EQ(vm().friendList().size(), 1);
    const AuthedInfo &amy = *vm().friendList().first();
    // The remark set above takes the place of the nickname Amy in the loaded list.
    EXPECT_EQ(amy.nickname, QStringLiteral("Aunt"));
    EXPECT_EQ(amy.friendMoreDesc, QStringLiteral("from work"));
    EXPECT_EQ(amy.isStar, QStringLiteral("1"));
    EXPECT_EQ(amy.isBlackmail, QStringLiteral("1"));
    // Read from Amy's side: u1's block appears in her relation to u1 as oppositeBlackmail.
    EXPECT_EQ(contacts().relation(QStringLiteral("a1"), QStringLiteral("u1"))["oppositeBlackmail"], "1");

    // The black list is plain.
    const BaseResponse black = run(api.queryBlackList());
    // This list is not enciphered, so the read has to skip deciphering.
    const auto list = black.read<Json>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->is_array());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]["user_uid"], "a1");

    ASSERT_TRUE(run(api.deleteFriend(QStringLiteral("a1"))).isSuccess());
    // The relation is looked up from Amy's side, so the deletion must reach beyond the list of the
    // user who asked for it.
    EXPECT_FALSE(contacts().isFriend(QStringLiteral("a1"), QStringLiteral("u1")));
    loadFriends();
    EXPECT_TRUE(vm().friendList().isEmpty());
}

} // namespace contact_devservice_test
