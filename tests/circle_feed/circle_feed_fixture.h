/*
 * Signs a devservice account into the app and out again around a test. SetUp registers the account
 * and keeps its token, signIn hands that token to the app's user state, and TearDown clears the
 * state before the base class ends.
 */
#pragma once

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/provider/user_info_vm.h"
#include "devservice/account_endpoints.h"
#include "tests/support/http_test_support.h"

namespace circle_feed_fixture {

// The devservice with one account, "v1", that a test signs in as (phone set: a signed-in user).
class SignedInBase : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        m_token = AccountEndpoints::of(dev()).addUser(QStringLiteral("v1"), QStringLiteral("13800000041"),
                                                      QStringLiteral("pw-123456"), QStringLiteral("Bo"));
    }

    void TearDown() override
    {
        // Both singletons outlive the test, so a user left in them would still be signed in for
        // the next one.
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        UserInfoVm::instance().logout();
        HttpTestBase::TearDown();
    }

    void signIn()
    {
        auto info = AuthedInfo::fromJson(Json{{"user_uid", "v1"},
                                              {"nickname", "Bo"},
                                              {"phone", "13800000041"},
                                              {"token", m_token.toStdString()}});
        // A failed assertion leaves signIn() only; the calling test carries on.
        ASSERT_TRUE(info);
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    QString m_token;
};

} // namespace circle_feed_fixture
