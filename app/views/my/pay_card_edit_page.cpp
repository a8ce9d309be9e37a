/*
 * Builds a form for the holder's name and the login of a payout account and sends them as an add
 * request. A click on the save button runs _submit(), which asks DesktopPayment::allow() first; if
 * that agrees, the coroutine _submitBehindGate() checks both fields, sends the request and, on
 * success, removes the page's route with the value true, which PayCardsPage takes as the sign to
 * reload its list. m_submitting is what the coroutine shares with the button: it is set while the
 * request runs, and rebuild() has to follow a change of it or the button keeps its old state.
 */
#include "app/views/my/pay_card_edit_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/api/api_my_info.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_payment.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

namespace {

constexpr std::chrono::milliseconds kPayCardMessageTime{2000};

// A picture of the icon font in `colour`, its glyph kept in the "glyph" property.
QLabel *payCardGlyph(int glyph, int size, const QColor &colour, QWidget *parent)
{
    // The parent's device pixel ratio is read once, here, so that the glyph can be drawn for that
    // screen; the label's fixed size stays in logical pixels.
    auto *label = new QLabel(parent);
    label->setPixmap(FStyle::iconfontPixmap(glyph, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setProperty("glyph", glyph);
    label->setStyleSheet(QStringLiteral("background:transparent;"));
    return label;
}

// Builds one line of the form from icon, caption and input field. The field comes in without a
// parent and the row adopts it, so the field is destroyed with the row and the caller keeps no
// more than a pointer to it.
QWidget *payCardFormRow(int icon, const QString &label, QLineEdit *field, const AppTheme &theme,
                        QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(52);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(payCardGlyph(icon, 18, QColor(0x16, 0x77, 0xFF), row));
    auto *caption = new QLabel(label, row);
    // The same caption width in both rows makes the two fields start at the same x however long
    // the translated captions are; the field's stretch of 1 then takes the rest of the row.
    caption->setFixedWidth(80);
    caption->setStyleSheet(QStringLiteral("color:%1;font-size:15px;").arg(theme.onSurface.name()));
    layout->addWidget(caption);
    field->setParent(row);
    field->setFrame(false);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setStyleSheet(
        QStringLiteral("QLineEdit{background:transparent;border:none;font-size:15px;color:%1;}")
            .arg(theme.onSurface.name()));
    layout->addWidget(field, 1);
    return row;
}

} // namespace

PayCardEditPage::PayCardEditPage(QWidget *parent) : QWidget(parent)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("PayCardEditPage"), S::current()->pay_card_add_title());
    QVBoxLayout *column = frame.column;

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("payCardHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    // The selector ties the background and the rounded corners to this one widget. A bare
    // declaration would pass down to the icon and the text inside it as well.
    header->setStyleSheet(QStringLiteral("#payCardHeader{background:#1677FF;border-radius:12px;}"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(12);
    headerRow->addWidget(payCardGlyph(FStyle::glyphCard, 28, Qt::white, header), 0, Qt::AlignTop);
    auto *headerText = new QLabel(S::current()->pay_card_header(), header);
    headerText->setObjectName(QStringLiteral("payCardHeaderText"));
    headerText->setWordWrap(true);
    headerText->setStyleSheet(QStringLiteral("background:transparent;color:white;font-size:14px;"));
    headerRow->addWidget(headerText, 1);
    body->addWidget(header);
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("payCardForm"));
    form->setAttribute(Qt::WA_StyledBackground, true);
    form->setStyleSheet(
        QStringLiteral("#payCardForm{background:%1;border-radius:12px;}").arg(theme.card.name()));
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("payCardName"));
    m_name->setPlaceholderText(S::current()->pay_card_name_hint());
    formColumn->addWidget(
        payCardFormRow(FStyle::glyphPerson, S::current()->pay_card_name(), m_name, theme, form));
    m_login = new QLineEdit;
    m_login->setObjectName(QStringLiteral("payCardLogin"));
    m_login->setPlaceholderText(S::current()->pay_card_login_hint());
    formColumn->addWidget(
        payCardFormRow(FStyle::glyphAt, S::current()->pay_card_login(), m_login, theme, form));
    body->addWidget(form);
    auto *tips = new QWidget(this);
    tips->setObjectName(QStringLiteral("payCardTips"));
    tips->setAttribute(Qt::WA_StyledBackground, true);
    tips->setStyleSheet(QStringLiteral("#payCardTips{background:#FFF8E1;border-radius:10px;}"));
    auto *tipsRow = new QHBoxLayout(tips);
    tipsRow->setContentsMargins(12, 12, 12, 12);
    tipsRow->setSpacing(8);
    tipsRow->addWidget(payCardGlyph(FStyle::glyphInfo, 16, QColor(0x8A, 0x6D, 0x1F), tips), 0, Qt::AlignTop);
    auto *tipsText = new QLabel(S::current()->pay_card_tips(), tips);
    tipsText->setWordWrap(true);
    tipsText->setStyleSheet(QStringLiteral("background:transparent;color:#8A6D1F;font-size:13px;"));
    tipsRow->addWidget(tipsText, 1);
    body->addWidget(tips);
    body->addStretch(1);
    column->addLayout(body, 1);

    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("payCardSave"));
    m_save->setFixedHeight(48);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(
        QStringLiteral("QPushButton{background:#1F1F1F;color:white;border:none;border-radius:"
                       "24px;font-size:16px;font-weight:bold;margin:0 16px 16px 16px;}"
                       "QPushButton:disabled{background:#888888;}"));
    m_save->setMinimumHeight(64);
    connect(m_save, &QPushButton::clicked, this, &PayCardEditPage::_submit);
    column->addWidget(m_save);
    // The button was created without a text, so this first call gives it one; it has to come after
    // m_save is set, because rebuild() uses that pointer unchecked.
    rebuild();
}

void PayCardEditPage::_submit()
{
    if (!DesktopPayment::allow(this))
        return;
    // A click handler cannot wait for a coroutine, so the task is handed over to run on its own,
    // with a text that names it.
    startDetached(_submitBehindGate(), "PayCardEditPage: save");
}

QCoro::Task<void> PayCardEditPage::_submitBehindGate()
{
    // Nothing is awaited between this check and the line that sets the flag, so a call made while
    // a request is running returns here and sends no second one.
    if (m_submitting)
        co_return;
    // Trimming makes a field of blanks count as empty: "  " becomes "" and stops at the message
    // below. The name is checked first, so with both fields empty only the message about the name
    // appears.
    const QString name = m_name->text().trimmed();
    const QString login = m_login->text().trimmed();
    if (name.isEmpty()) {
        showMessage(S::current()->pay_card_name_missing());
        co_return;
    }
    if (login.isEmpty()) {
        showMessage(S::current()->pay_card_login_missing());
        co_return;
    }
    // Taken before the co_await, because the page can be destroyed while the request runs. The
    // pointer is then null, and the code after the wait must not touch a member.
    QPointer<PayCardEditPage> self(this);
    m_submitting = true;
    rebuild();
    const BaseResponse reply =
        co_await ApiMyInfo::instance().addPayCard(login, name, UserInfoVm::instance().currentUser().uid());
    if (!self)
        co_return;
    // Cleared whatever the reply says, so after a failed request the button works again and the
    // typed texts are still in the fields for another try.
    m_submitting = false;
    rebuild();
    if (reply.isSuccess()) {
        // The true becomes the result of the push() that PayCardsPage is waiting on. Without a
        // navigator the page simply stays open.
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this, QVariant(true));
    }
}

void PayCardEditPage::showMessage(const QString &text)
{
    // A page that is not visible drops its message instead of showing it over whatever the user
    // sees at that moment.
    if (isVisible())
        SnackBar::show(text, kPayCardMessageTime);
}

void PayCardEditPage::rebuild()
{
    m_save->setText(m_submitting ? S::current()->pay_card_saving() : S::current()->pay_card_save());
    m_save->setEnabled(!m_submitting);
}
