#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/login.h"
#include "app/views/auth/login_dialog.h"
#include "app/views/legal/bundled_legal_document.h"
#include "app/views/legal/privacy_web_view.h"
#include "l10n/s.h"
#include "tests/support/wait_until.h"

namespace dialogs_login_and_consent_test {

namespace {

// A window whose root navigator holds one ordinary page, the page a dialog is asked for from.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        nav = new Navigator(window.get());
        nav->setRoot(true);
        nav->setGeometry(window->rect());
        page = new QWidget;
        page->setObjectName(QStringLiteral("callerPage"));
        nav->pushPage(page, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }

    void TearDown() override { window.reset(); }

    void show(QWidget *dialog)
    {
        nav->showDialogEntry(dialog);
        test_wait::drain(2);
    }

    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    template <class T> T *topAs() const { return qobject_cast<T *>(nav->topWidget()); }

    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    QWidget *page = nullptr;
};

struct Listener : QObject, OnDialogClickListener {
    void onConfirm() override
    {
        ++calls;
        if (external)
            ++*external;
        // Closed before the listener hears of it.
        // One copy of the list: begin and end must come from the same one.
        const QList<QWidget *> pages = nav ? nav->widgets() : QList<QWidget *>();
        dialogOpenAtCall = std::any_of(pages.begin(), pages.end(),
                                       [](QWidget *w) { return qobject_cast<AgreementDialog *>(w); });
    }
    int calls = 0;
    int *external = nullptr;
    bool dialogOpenAtCall = true;
    QPointer<Navigator> nav;
};

} // namespace

TEST_F(DialogsTest, LoginDialogTextsAndItsTwoButtons)
{
    auto *dialog = new LoginDialog;
    show(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("温馨提示"));
    EXPECT_TRUE(dialog->titleLabel()->font().bold());
    EXPECT_EQ(dialog->contentLabel()->text(), QStringLiteral("该功能需要登录后才能使用~"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("我再逛逛"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("前往登录"));
    // The two halves share the row equally (the divider between them may leave one a pixel shorter).
    EXPECT_NEAR(dialog->cancelButton()->width(), dialog->confirmButton()->width(), 1);
    EXPECT_GE(dialog->cancelButton()->width() + dialog->confirmButton()->width(), dialog->width() - 2);

    // "我再逛逛": the dialog goes, the page is as it was.
    click(dialog->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == page; }));
    EXPECT_EQ(nav->depth(), 1);

    // "前往登录": the dialog goes first, the login page lies directly over the page that asked.
    auto *again = new LoginDialog;
    show(again);
    click(again->confirmButton());
    ASSERT_TRUE(test_wait::until([&] { return topAs<Login>() != nullptr; }));
    const QList<QWidget *> stack = nav->widgets();
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack.at(0), page);
    EXPECT_EQ(nav->kindOf(stack.at(1)), Navigator::EntryKind::page);
}

TEST_F(DialogsTest, ConsentDialogDeclineClosesConfirmClosesThenTellsTheListener)
{
    Listener listener;
    listener.nav = nav;
    auto *dialog = new AgreementDialog(&listener);
    show(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("阅读并同意一下协议"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("不同意"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("已阅读并同意"));
    const QString content = dialog->contentLabel()->text();
    EXPECT_TRUE(content.contains(QStringLiteral("为了保护您的个人信息安全，使用登录功能需要先阅读并同意")));
    EXPECT_TRUE(content.contains(S::current()->login_agreement_tip_2()));
    EXPECT_TRUE(content.contains(QStringLiteral("《隐私政策》")));

    click(dialog->cancelButton());
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == page; }));
    EXPECT_EQ(listener.calls, 0);

    auto *second = new AgreementDialog(&listener);
    show(second);
    click(second->confirmButton());
    ASSERT_TRUE(test_wait::until([&] { return listener.calls > 0; }));
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FALSE(listener.dialogOpenAtCall);
    EXPECT_EQ(nav->topWidget(), page);
}

TEST_F(DialogsTest, AListenerGoneBeforeTheConfirmationIsNotCalled)
{
    int heard = 0;
    auto listener = std::make_unique<Listener>();
    listener->external = &heard;
    auto *dialog = new AgreementDialog(listener.get());
    show(dialog);
    listener.reset();
    click(dialog->confirmButton());
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == page; }));
    test_wait::drain(2);
    EXPECT_EQ(heard, 0);
}

TEST_F(DialogsTest, ADocumentReadFromTheConsentDialogReturnsToIt)
{
    Listener listener;
    listener.nav = nav;
    auto *dialog = new AgreementDialog(&listener);
    show(dialog);
    struct Case {
        const char *anchor;
        BundledLegalDocument::Value document;
    };
    const Case cases[] = {{"agreement:terms", BundledLegalDocument::terms},
                          {"agreement:privacy", BundledLegalDocument::privacy}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.anchor);
        emit dialog->contentLabel()->linkActivated(QString::fromUtf8(c.anchor));
        ASSERT_TRUE(test_wait::until([&] { return topAs<PrivacyWebView>() != nullptr; }));
        auto *doc = topAs<PrivacyWebView>();
        ASSERT_TRUE(doc->bundledDocument().has_value());
        EXPECT_EQ(doc->bundledDocument()->value(), c.document);
        EXPECT_TRUE(nav->widgets().contains(dialog)) << "the dialog stays open beneath the document";
        EXPECT_FALSE(nav->hostOf(dialog)->isVisible());

        // The document's back arrow returns to the dialog, still open and shown.
        ASSERT_TRUE(test_wait::until([&] {
            QWidget *back = doc->navBar()->impliedLeading();
            return back && back->isVisible();
        }));
        QTest::mouseClick(doc->navBar()->impliedLeading(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == dialog; }));
        EXPECT_TRUE(nav->hostOf(dialog)->isVisible());
    }
    // And it still works.
    click(dialog->confirmButton());
    ASSERT_TRUE(test_wait::until([&] { return listener.calls == 1; }));
    EXPECT_EQ(nav->topWidget(), page);
}

} // namespace dialogs_login_and_consent_test
