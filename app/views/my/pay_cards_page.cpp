/*
 * Lists the payout accounts of the current user and starts adding and deleting them. _loadCards()
 * fills m_cards from the server, and rebuild() turns m_loading and m_cards into the spinner, the
 * tiles or the empty text, so it has to run after either changes. Adding and deleting pass
 * DesktopPayment::allow() before their second half runs; on success that half shows a message and
 * loads the list again rather than changing m_cards itself. The coroutines hold a QPointer to the
 * page, since it may be closed while they wait.
 */
#include "app/views/my/pay_cards_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/api/api_my_info.h"
#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/desktop_payment.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/views/my/pay_card_edit_page.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

namespace {

constexpr std::chrono::milliseconds kPayCardsMessageTime{2000};

// Reads one field of an account as text. A missing key and a null value both give an empty string,
// so callers need only one test, as the tile does when it picks a replacement for an empty name.
QString payCardText(const Json &card, const char *key)
{
    return card.contains(key) && !card[key].is_null() ? BaseResponse::textOf(card[key]) : QString();
}

} // namespace

PayCardsPage::PayCardsPage(QWidget *parent) : QWidget(parent)
{
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("PayCardsPage"), S::current()->pay_cards_title());
    QVBoxLayout *column = frame.column;
    m_navBar = frame.navBar;
    m_add = new QPushButton(S::current()->add(), m_navBar);
    m_add->setObjectName(QStringLiteral("payCardsAdd"));
    m_add->setFlat(true);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:15px;color:#1677FF;}"));
    connect(m_add, &QPushButton::clicked, this, &PayCardsPage::_openAddPage);
    m_navBar->setActions({m_add});

    auto *body = new QWidget(this);
    // The order of the three addWidget() calls on this stack sets the indexes that rebuild() uses:
    // 0 is the spinner, 1 the list, 2 the empty text with its button.
    m_stack = new QStackedLayout(body);
    auto *spinnerBox = new QWidget(body);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new SpinKitCircle(QColor(0x16, 0x77, 0xFF), 32, 1200, spinnerBox), 0,
                             Qt::AlignCenter);
    m_stack->addWidget(spinnerBox);
    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget() below hands it to the scroll area. Its layout
    // is set before that call, as Qt requires for the content to show.
    m_listBox = new QWidget;
    m_listColumn = new QVBoxLayout(m_listBox);
    m_listColumn->setContentsMargins(12, 12, 12, 12);
    m_listColumn->setSpacing(8);
    // This stretch stays the last item of the column and keeps a short list at the top; rebuild()
    // inserts the tiles in front of it.
    m_listColumn->addStretch(1);
    scroll->setWidget(m_listBox);
    m_stack->addWidget(scroll);
    auto *empty = new QWidget(body);
    auto *emptyColumn = new QVBoxLayout(empty);
    // With 1 part of the free height above and 2 below, the text and button sit above the middle:
    // of 300 spare pixels, 100 go above and 200 below.
    emptyColumn->addStretch(1);
    m_emptyLabel = new QLabel(S::current()->pay_cards_empty(), empty);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
    emptyColumn->addWidget(m_emptyLabel);
    m_emptyAdd = new QPushButton(S::current()->pay_cards_add_alipay(), empty);
    m_emptyAdd->setObjectName(QStringLiteral("payCardsEmptyAdd"));
    m_emptyAdd->setFixedSize(180, 44);
    m_emptyAdd->setCursor(Qt::PointingHandCursor);
    m_emptyAdd->setStyleSheet(QStringLiteral("QPushButton{background:#1F1F1F;color:white;border:none;"
                                             "border-radius:22px;font-size:15px;}"));
    connect(m_emptyAdd, &QPushButton::clicked, this, &PayCardsPage::_openAddPage);
    emptyColumn->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    m_stack->addWidget(empty);
    column->addWidget(body, 1);
    // Puts the page in a defined state before the load begins. Without a user id _loadCards()
    // returns early, and the empty view chosen here is what remains.
    rebuild();
    startDetached(_loadCards(), "PayCardsPage: load");
}

QCoro::Task<void> PayCardsPage::_loadCards()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty())
        co_return;
    QPointer<PayCardsPage> self(this);
    // The flag is set before rebuild() so that the spinner comes to the front. m_cards keeps the
    // previous accounts until the reply is there.
    m_loading = true;
    rebuild();
    const BaseResponse reply = co_await ApiMyInfo::instance().queryPayCards(uid);
    if (!self)
        co_return;
    // The new list replaces the old one entirely. A reply whose data is not an array leaves it
    // empty, which leads to the empty view.
    m_cards.clear();
    if (reply.data.is_array()) {
        for (const Json &card : reply.data) {
            // Tiles and deletion read the entries by key, so only objects are kept: an array of an
            // object, a number and another object gives two tiles.
            if (card.is_object())
                m_cards.append(card);
        }
    }
    // Must be cleared before rebuild(), which would otherwise pick the spinner again and leave it
    // standing.
    m_loading = false;
    rebuild();
}

void PayCardsPage::_openAddPage()
{
    if (!DesktopPayment::allow(this))
        return;
    startDetached(_openAddPageBehindGate(), "PayCardsPage: add");
}

QCoro::Task<void> PayCardsPage::_openAddPageBehindGate()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<PayCardsPage> self(this);
    // The coroutine waits here for as long as the edit page is open; PayCardEditPage hands back
    // true only after a successful reply.
    const std::optional<QVariant> result = co_await navigator->push(new PayCardEditPage);
    // The page itself is tested first, as it may be gone by now. No result at all and a result
    // that is not true both mean that nothing was added, so the list is left alone.
    if (!self || !result || !result->toBool())
        co_return;
    showMessage(S::current()->pay_cards_added());
    co_await _loadCards();
}

void PayCardsPage::_deleteCard(const Json &card)
{
    if (!DesktopPayment::allow(this))
        return;
    _deleteCardBehindGate(card);
}

void PayCardsPage::_deleteCardBehindGate(const Json &card)
{
    const QString id = payCardText(card, "id");
    if (!card.contains("id") || card["id"].is_null())
        return;
    QPointer<PayCardsPage> self(this);
    // The callback runs later, so it owns its data: id is a copy that does not depend on the card
    // passed in, and self tells whether the page still exists once the reply arrives. After a
    // successful delete the reload is started on its own, so the callback finishes without waiting
    // for the new list. After a refused one the list stays as it was.
    QPointer<ConfirmDialog> dialog =
        ConfirmDialog::open(this, S::current()->pay_cards_delete_ask(), [self, id]() -> QCoro::Task<bool> {
            const BaseResponse reply = co_await ApiMyInfo::instance().deletePayCards({id});
            if (self && reply.isSuccess()) {
                self->showMessage(S::current()->pay_cards_deleted());
                startDetached(self->_loadCards(), "PayCardsPage: reload");
            }
            co_return true;
        });
    if (dialog) {
        dialog->setTitle(S::current()->pay_cards_delete_title());
        dialog->confirmButton()->setText(S::current()->contact_del());
        // The rule is added to the button's existing style sheet instead of replacing it, so that
        // only the text colour changes.
        dialog->confirmButton()->setStyleSheet(dialog->confirmButton()->styleSheet() +
                                               QStringLiteral("QPushButton{color:#FF3B30;}"));
    }
}

void PayCardsPage::showMessage(const QString &text)
{
    if (isVisible())
        SnackBar::show(text, kPayCardsMessageTime);
}

void PayCardsPage::rebuild()
{
    m_stack->setCurrentIndex(m_loading ? 0 : m_cards.isEmpty() ? 2 : 1);
    // Deleting a widget also takes it out of its layout, so afterwards the column holds just the
    // stretch and the insert positions below start from 0 again. The list of pointers has to be
    // cleared along with it, or the next call would delete the same tiles twice.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    for (int i = 0; i < m_cards.size(); ++i) {
        const Json &card = m_cards.at(i);
        auto *tile = new QWidget(m_listBox);
        tile->setObjectName(QStringLiteral("payCardTile"));
        tile->setAttribute(Qt::WA_StyledBackground, true);
        tile->setStyleSheet(
            QStringLiteral("#payCardTile{background:%1;border-radius:10px;}").arg(theme.card.name()));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(14, 12, 14, 12);
        auto *icon = new QLabel(tile);
        icon->setPixmap(FStyle::iconfontPixmap(FStyle::glyphCard, 26, QColor(0x16, 0x77, 0xFF),
                                               tile->devicePixelRatioF()));
        icon->setProperty("glyph", int(FStyle::glyphCard));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        const QString realName = payCardText(card, "realName");
        auto *name = new QLabel(realName.isEmpty() ? S::current()->pay_cards_alipay() : realName, tile);
        name->setObjectName(QStringLiteral("payCardName"));
        // As plain text, a name from the server that contains markup is shown as written and not
        // rendered; the account number below is treated the same way.
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(
            QStringLiteral("font-size:15px;font-weight:600;color:%1;").arg(theme.onSurface.name()));
        texts->addWidget(name);
        auto *cardNo = new QLabel(payCardText(card, "cardNo"), tile);
        cardNo->setObjectName(QStringLiteral("payCardNo"));
        cardNo->setTextFormat(Qt::PlainText);
        cardNo->setStyleSheet(QStringLiteral("font-size:13px;color:#999999;"));
        texts->addWidget(cardNo);
        row->addLayout(texts, 1);
        auto *remove = new QPushButton(S::current()->contact_del(), tile);
        remove->setObjectName(QStringLiteral("payCardDelete"));
        remove->setFlat(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(
            QStringLiteral("QPushButton{border:none;background:transparent;color:#FF3B30;font-size:14px;}"));
        // The lambda holds its own copy of the account, because the reference points into m_cards,
        // which a reload clears.
        connect(remove, &QPushButton::clicked, this, [this, card] { _deleteCard(card); });
        row->addWidget(remove);
        // The tile index is also the layout position: three accounts go to 0, 1 and 2 and push the
        // stretch to 3, which keeps the order of the accounts.
        m_listColumn->insertWidget(i, tile);
        m_tiles.append(tile);
    }
}
