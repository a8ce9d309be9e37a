/*
 * Seeds one small circle in the in-process service and gives the tests of its pages the means to
 * open a page, read and tap painted rows and look at what was sent. A test calls seedCircle first,
 * since that signs in the leader and opens the window, and only then pushes a page. Rows have no
 * widgets of their own, so both reading and tapping go through the delegate's layout of named
 * regions. The request paths are shared here so that queued replies and checks name the same
 * endpoint.
 */
#pragma once

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_members_fixture {

inline const QString kMembersPath = QStringLiteral("io-note/api/circleUserBan/list");
inline const QString kBanPath = QStringLiteral("io-note/api/circleUserBan/set");
inline const QString kSubLeadersPath = QStringLiteral("io-note/api/circleMaster/minMaList");
inline const QString kSetSubLeadersPath = QStringLiteral("io-note/api/circleMaster/setMinMa");
inline const QString kGroupListPath = QStringLiteral("io-note/api/circle/groupList");
inline const QString kBindPath = QStringLiteral("io-note/api/circle/bindGroup");
inline const QString kUnbindPath = QStringLiteral("io-note/api/circle/deleteGroup");
inline const QString kInvitePath = QStringLiteral("io-im/api/group/inviteToJoinTheGroup");

// Circle 5 led by 1001 ("Leader", signed in) with the sub-leader 1002 ("Bob") and `followers` more members
// 3001, 3002, ... without accounts (no nickname) unless named in `named`.
class CircleMembers : public circle_cards_fixture::CircleCards {
protected:
    // Names only create accounts; membership comes from `followers`. A named id therefore joins
    // the circle only if it lies within 3001 to 3000 + followers.
    void seedCircle(int followers, const QHash<QString, QString> &named = {})
    {
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        m_tokens[QStringLiteral("1001")] =
            accounts.addUser(QStringLiteral("1001"), QStringLiteral("13800000041"),
                             QStringLiteral("pw-123456"), QStringLiteral("Leader"));
        m_tokens[QStringLiteral("1002")] =
            accounts.addUser(QStringLiteral("1002"), QStringLiteral("13800000042"),
                             QStringLiteral("pw-123456"), QStringLiteral("Bob"));
        // Numbers from 50 up stay clear of the 41 and 42 used above. Two digits keep the phone
        // number at eleven, which holds for up to fifty names; the hash's order decides who gets
        // which.
        int phone = 50;
        for (auto it = named.cbegin(); it != named.cend(); ++it)
            accounts.addUser(it.key(), QStringLiteral("138000000%1").arg(phone++),
                             QStringLiteral("pw-123456"), it.value());
        CircleEndpoints &circles = CircleEndpoints::of(dev());
        circles.setCircles(
            {Json{{"id", 5}, {"name", "摄影"}, {"circleMasterId", "1001"}, {"subLeaderIds", {"1002"}}}});
        for (int i = 0; i < followers; ++i)
            circles.toggleFollow(5, QString::number(3001 + i));
        signInAs(QStringLiteral("1001"));
        // An already open window is kept, so a test may seed again without losing its pages.
        if (!window)
            openWindow();
    }

    // Pushed without a transition, so there is no animation to wait for. The typed pointer is
    // handed back for the checks.
    template <class Page> Page *push(Page *page)
    {
        nav->pushPage(page, Navigator::Transition::none);
        return page;
    }

    // A reply of the service's plain form.
    static DevService::Reply ok(const Json &data) { return DevService::plainReply(10000, data, QString()); }

    // The texts of the named regions of a painted row.
    template <class Delegate>
    static QString textOf(Delegate *delegate, QAbstractItemView *view, int row, const char *region)
    {
        // The layout is forced first, because a row's rectangle is stale or empty while the view
        // still has a layout pending.
        view->doItemsLayout();
        const RowLayout layout = delegate->layoutInView(view, view->model()->index(row, 0));
        return layout.contains(QLatin1String(region)) ? layout.text(QLatin1String(region))
                                                      : QStringLiteral("<none>");
    }

    template <class Delegate>
    static void tapRow(Delegate *delegate, QAbstractItemView *view, int row, const char *region)
    {
        // Scrolling first matters: a click at the centre of a row outside the viewport would reach
        // nothing. If the region is missing, the click goes to the middle of the row.
        view->scrollTo(view->model()->index(row, 0));
        view->doItemsLayout();
        const RowLayout layout = delegate->layoutInView(view, view->model()->index(row, 0));
        const QRect rect = layout.contains(QLatin1String(region))
                               ? layout.rect(QLatin1String(region))
                               : view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    static void submit(QLineEdit *box, const QString &text)
    {
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Looks only at the latest request to the path. A missing request and a missing key give
    // different marker texts, so a failed check tells which it was.
    QString sent(const QString &path, const char *key) const
    {
        // dev() is not const, while this check changes nothing and stays const for its callers.
        const auto request = const_cast<CircleMembers *>(this)->dev().lastRequest(path);
        if (!request)
            return QStringLiteral("<no request>");
        const Json params = request->params();
        const auto it = params.find(key);
        if (it == params.end())
            return QStringLiteral("<absent>");
        // Text is returned without quotes and everything else as JSON, so both the number 5 and
        // the text "5" read "5" here.
        return it->is_string() ? QString::fromStdString(it->get<std::string>())
                               : QString::fromStdString(it->dump());
    }
};

} // namespace circle_members_fixture
