/*
 * Lays out the login page inside a navigator, once in a wide window and once in a narrow one, and
 * checks in window coordinates that the form column, fields, links and button keep their order,
 * width and alignment. The sign-in call is replaced by a stub, so no service is needed. The wide
 * pass then goes on to fill in the form and press the button, and measures the consent dialog that
 * comes up on the same navigator.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/desktop/desktop_login_layout.h"
#include "app/router/navigator.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/login.h"
#include "app/views/auth/widgets/consent_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "tests/auth/login_page_snapshot.h"
#include "tests/support/wait_until.h"

namespace login_page_layout_test {

namespace {

// Widgets here have different parents, so their own geometries cannot be compared; mapping the top
// left corner to the window gives them one origin.
QRect inWindow(QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

TEST(LoginPageLayoutTest, TheFormSitsInTheLoginFrameAtWideAndNarrowWidths)
{
    Navigator::setTransitionDurationMs(0);
    // The stub finishes at once with a default response, so a press of the button cannot reach a
    // real login client.
    Login::setLoginCall(
        [](QPointer<QWidget>, LoginInfo) -> QCoro::Task<BaseResponse> { co_return BaseResponse(); });
    struct Case {
        int width;
        bool brand;
        const char *snapshot;
    };
    for (const Case &c : {Case{1100, true, "login-1100"}, Case{780, false, "login-780"}}) {
        SCOPED_TRACE(c.width);
        QWidget window;
        window.resize(c.width, 720);
        // The window owns the navigator as its child and lives on the stack, so each pass of the
        // loop starts with a new tree. No layout is set on the window, hence the explicit
        // geometry.
        auto *nav = new Navigator(&window);
        nav->setRoot(true);
        nav->setGeometry(window.rect());
        auto *login = new Login;
        nav->pushPage(login, Navigator::Transition::none);
        window.show();
        ASSERT_TRUE(test_wait::forExposed(&window));
        test_wait::drain(4);

        EXPECT_EQ(login->frame()->brandPanel()->isVisible(), c.brand);
        const QRect column = inWindow(login->frame()->formColumn());
        const QRect button = inWindow(login->loginButton());
        const QRect phone = inWindow(login->phoneField());
        const QRect consent = inWindow(login->consentRow());
        // Inside the form column, at most 456 wide, one above the other in the form's order.
        EXPECT_TRUE(column.contains(button));
        EXPECT_LE(button.width(), DesktopLoginLayout::kFormMaxWidth);
        // The lower bound lets the button lose 16 and one form margin on either side, and no more.
        EXPECT_GE(button.width(),
                  DesktopLoginLayout::kFormMaxWidth - 2 * 16 - 2 * DesktopLoginLayout::kFormMargin);
        // QRect::bottom() is top plus height minus one, so the strict comparison still accepts two
        // widgets that touch without overlapping.
        EXPECT_LT(phone.bottom(), inWindow(login->passwordField()).top());
        EXPECT_LT(inWindow(login->passwordField()).bottom(), inWindow(login->forgetLink()).top());
        EXPECT_LT(inWindow(login->forgetLink()).bottom(), consent.top());
        EXPECT_LT(consent.bottom(), button.top());
        EXPECT_LT(button.bottom(), inWindow(login->codeLoginLink()).top());
        // "忘记密码?" at the right, the two bottom links centred under the button.
        EXPECT_NEAR(inWindow(login->forgetLink()).right(), button.right(), 4);
        // The two links are measured as one group, from the left edge of the first to the right
        // edge of the second.
        const int linksCentre =
            (inWindow(login->codeLoginLink()).left() + inWindow(login->registerLink()).right()) / 2;
        EXPECT_NEAR(linksCentre, button.center().x(), 4);
        EXPECT_LE(inWindow(login->registerLink()).bottom(), window.height());
        saveSnapshot(&window, QString::fromLatin1(c.snapshot));

        if (c.brand) {
            QTest::keyClicks(login->phoneField(), QStringLiteral("13800000000"));
            QTest::keyClicks(login->passwordField(), QStringLiteral("password"));
            QTest::mouseClick(login->loginButton(), Qt::LeftButton);
            // The consent row was not ticked, so the press brings up the dialog on the navigator
            // instead of signing in.
            ASSERT_TRUE(test_wait::until(
                [&] { return qobject_cast<AgreementDialog *>(nav->topWidget()) != nullptr; }));
            auto *dialog = qobject_cast<AgreementDialog *>(nav->topWidget());
            test_wait::drain(4);
            // A card in the middle of the window, its content fully shown above the buttons.
            const QRect card = inWindow(dialog);
            EXPECT_NEAR(card.center().x(), window.width() / 2, 2);
            EXPECT_NEAR(card.center().y(), window.height() / 2, 2);
            const QRect content = inWindow(dialog->contentLabel());
            // A label lower than the height its wrapped text needs at this width would cut off the
            // last lines.
            EXPECT_GE(content.height(), dialog->contentLabel()->heightForWidth(content.width()));
            EXPECT_LT(content.bottom(), inWindow(dialog->confirmButton()).top());
            saveSnapshot(&window, QStringLiteral("consent-dialog"));
        }
    }
}

} // namespace login_page_layout_test
