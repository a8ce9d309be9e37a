// The payout accounts against the devservice: the tiles, the empty state for unusable replies, and adding,
// deleting and saving stopped at the payment gate, with the checks behind it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/confirm_dialog.h"
#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/views/my/pay_card_edit_page.h"
#include "app/views/my/pay_cards_page.h"
#include "devservice/wallet_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace pay_cards_test {

namespace {

class PayCardsTest : public RedWalletFixture {
protected:
    // Opens the page without a transition and returns once its loading has ended. The devservice's
    // reply has to be set before the call, because the page asks for the accounts on its own.
    PayCardsPage *openCards()
    {
        auto *page = new PayCardsPage;
        root->pushPage(page, Navigator::Transition::none);
        settle();
        EXPECT_TRUE(test_wait::until([page] { return !page->isLoading(); }));
        return page;
    }
};

} // namespace

TEST_F(PayCardsTest, TilesShowTheAccountsAndEveryChangeStopsAtTheGate)
{
    // The first account has no real name, the second no number, and the third element is no object
    // at all. Two tiles are expected, so the stray 3 is skipped without spoiling its neighbours.
    WalletEndpoints::of(dev()).setPayCards(
        kMe, Json::parse(R"([{"id":"1","cardNo":"a@b.c"},{"id":"2","realName":"张三"},3])"));
    PayCardsPage *page = openCards();
    ASSERT_EQ(page->tiles().size(), 2);
    // Without a realName the tile falls back to the general Alipay label.
    EXPECT_EQ(page->tiles().at(0)->findChild<QLabel *>(QStringLiteral("payCardName"))->text(),
              S::current()->pay_cards_alipay());
    EXPECT_EQ(page->tiles().at(0)->findChild<QLabel *>(QStringLiteral("payCardNo"))->text(),
              QStringLiteral("a@b.c"));
    EXPECT_EQ(page->tiles().at(1)->findChild<QLabel *>(QStringLiteral("payCardName"))->text(),
              QStringLiteral("张三"));
    // A missing cardNo leaves the label in place with an empty text.
    EXPECT_EQ(page->tiles().at(1)->findChild<QLabel *>(QStringLiteral("payCardNo"))->text(), QString());
    expectGated(page, page->addAction());
    expectGated(page, page->tiles().at(0)->findChild<QPushButton *>(QStringLiteral("payCardDelete")));
}

TEST_F(PayCardsTest, UnusableRepliesShowTheEmptyStateWithItsGatedButton)
{
    struct Case {
        const char *name;
        Json data;
        // Whether the devservice sends the data as ciphertext. The array in that row would be a
        // usable list in plain form, yet the page is expected to show it as empty.
        bool enciphered;
    };
    const Case cases[] = {
        {"object", Json::parse(R"({"list":[{"id":"1"}]})"), false},
        {"ciphertext of an array", Json::parse(R"([{"id":"1"}])"), true},
        {"empty array", Json::array(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page opens, so that the page's own load meets this row's reply.
        WalletEndpoints::of(dev()).setPayCards(kMe, c.data, c.enciphered);
        PayCardsPage *page = openCards();
        EXPECT_TRUE(page->tiles().isEmpty());
        EXPECT_TRUE(page->emptyLabel()->isVisible());
        EXPECT_EQ(page->emptyLabel()->text(), S::current()->pay_cards_empty());
        expectGated(page, page->emptyAddButton());
        // Removes the page so that the next row starts from a new one and not from tiles or labels
        // left by this row.
        root->pop();
        settle();
    }
}

// Calls the step behind the gate directly, since a click on the delete button would stop at the
// gate and leave the checks after it untested.
TEST_F(PayCardsTest, BehindTheGateAnAccountWithoutIdOpensNoDialog)
{
    PayCardsPage *page = openCards();
    QWidget *top = root->topWidget();
    page->_deleteCardBehindGate(Json{{"realName", "张三"}});
    test_wait::drain();
    // The same top widget as before, after the pending work has run, shows that no dialog was
    // opened.
    EXPECT_EQ(root->topWidget(), top);
    page->_deleteCardBehindGate(Json{{"id", "7"}});
    // Stops the test if no dialog comes up, because the lines below use the pointer.
    ASSERT_TRUE(test_wait::until([this] { return qobject_cast<ConfirmDialog *>(topDialog()) != nullptr; }));
    auto *dialog = qobject_cast<ConfirmDialog *>(topDialog());
    EXPECT_EQ(dialog->confirmButton()->text(), S::current()->contact_del());
    // "删除" asks the delete, which this client answers locally: nothing is sent.
    dev().clearRequests();
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    test_wait::drain();
    EXPECT_TRUE(dev().requests().isEmpty());
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
}

TEST_F(PayCardsTest, EditPageChecksBehindTheGateAndBackGivesNothing)
{
    PayCardsPage *list = openCards();
    // Started detached so that the test can go on and work on the edit page that this task opens.
    startDetached(list->_openAddPageBehindGate(), "test: add");
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<PayCardEditPage>() != nullptr; }));
    PayCardEditPage *edit = topPageAs<PayCardEditPage>();
    expectGated(edit, edit->saveButton());

    // Runs one save past the gate and lets its pending work finish, so that the snack bar and the
    // page can be read straight after it.
    auto submit = [&] {
        startDetached(edit->_submitBehindGate(), "test: save");
        test_wait::drain();
    };
    // A name of blanks counts as missing, and the field must keep the blanks as typed: the check
    // may not write a trimmed text back.
    edit->nameField()->setText(QStringLiteral("   "));
    edit->loginField()->setText(QStringLiteral("a@b.c"));
    submit();
    EXPECT_EQ(SnackBar::currentText(), S::current()->pay_card_name_missing());
    EXPECT_EQ(edit->nameField()->text(), QStringLiteral("   "));
    edit->nameField()->setText(QStringLiteral("张三"));
    // With the name now given, the check gets as far as the account, and the message changes
    // accordingly.
    edit->loginField()->setText(QString());
    submit();
    EXPECT_EQ(SnackBar::currentText(), S::current()->pay_card_login_missing());
    // Both given: the add is refused locally and the page stays, silently.
    edit->loginField()->setText(QStringLiteral("a@b.c"));
    // Drops the requests made while the pages opened, so the empty list below speaks for the save
    // alone.
    dev().clearRequests();
    submit();
    EXPECT_EQ(topPageAs<PayCardEditPage>(), edit);
    // After the refusal the page must be ready for another try, with its button back to the normal
    // caption.
    EXPECT_FALSE(edit->submitting());
    EXPECT_EQ(edit->saveButton()->text(), S::current()->pay_card_save());
    EXPECT_TRUE(dev().requests().isEmpty());

    // Back: no message on the list, no reload.
    ui_clock::advance(std::chrono::seconds(5));
    // The clock was moved on first so that the message of the failed check can run out; otherwise
    // it could be taken for one shown on return.
    root->pop();
    test_wait::drain();
    EXPECT_EQ(topPageAs<PayCardsPage>(), list);
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    EXPECT_TRUE(dev().requests().isEmpty());
}

// The pictures of both pages are drawn from the icon font, never typed as symbol characters (a desktop
// without a colour emoji or symbol font shows those as boxes).
TEST_F(PayCardsTest, ThePicturesAreDrawnNotSymbolCharacters)
{
    const QString symbols = QStringLiteral("▣👤ⓘ@☺⌨💬★☆🖼");
    const auto expectDrawn = [&](QWidget *page, int pictures) {
        int drawn = 0;
        for (const QLabel *label : page->findChildren<QLabel *>()) {
            for (const QChar c : label->text())
                EXPECT_FALSE(symbols.contains(c)) << label->text().toStdString();
            // A picture label carries a nonzero "glyph" property. Other labels have none, which
            // reads as 0.
            if (label->property("glyph").toInt() != 0) {
                ++drawn;
                // The property alone would not prove a picture; the pixmap must have been drawn as
                // well.
                EXPECT_FALSE(label->pixmap().isNull());
            }
        }
        EXPECT_EQ(drawn, pictures);
    };
    WalletEndpoints::of(dev()).setPayCards(kMe, Json::parse(R"([{"id":"1","cardNo":"a@b.c"}])"));
    PayCardsPage *list = openCards();
    ASSERT_EQ(list->tiles().size(), 1);
    // Counts the labels with the card glyph, so other pictures on the tile would not disturb the
    // result.
    int tilePictures = 0;
    for (const QLabel *label : list->tiles().at(0)->findChildren<QLabel *>())
        tilePictures += label->property("glyph").toInt() == int(FStyle::glyphCard) ? 1 : 0;
    EXPECT_EQ(tilePictures, 1);
    startDetached(list->_openAddPageBehindGate(), "test: add");
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<PayCardEditPage>() != nullptr; }));
    // The account card, the name, the account and the note.
    expectDrawn(topPageAs<PayCardEditPage>(), 4);
}

} // namespace pay_cards_test
