/*
 * Shows a two-field form and lets its owner decide what saving means. The save button starts
 * runSave, which passes the trimmed texts to the save step given at construction and awaits its
 * answer. Cancel and a successful save both close the dialog by removing its own route, with false
 * or true as the result; a refused save leaves the form open with its texts.
 */
#include "app/views/my/withdrawal_card_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

WithdrawalCardDialog::WithdrawalCardDialog(Save save, QWidget *parent)
    : QWidget(parent), m_saveStep(std::move(save))
{
    setObjectName(QStringLiteral("WithdrawalCardDialog"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(300);
    // The object name in the selector keeps the card background on the dialog itself, while the
    // QLabel and QLineEdit rules reach its children.
    setStyleSheet(
        QStringLiteral("#WithdrawalCardDialog{background:%1;border-radius:12px;}"
                       "QLabel{color:%2;}QLineEdit{border:1px solid %3;border-radius:6px;padding:6px;"
                       "font-size:14px;color:%2;background:transparent;}")
            .arg(theme.card.name(), theme.onSurface.name(), theme.divider.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto *title = new QLabel(S::current()->wallet_add_alipay(), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;"));
    column->addWidget(title);
    // edit is a reference to the member pointer, so each call both creates the field and stores
    // it.
    auto field = [&](const QString &label, QLineEdit *&edit) {
        column->addWidget(new QLabel(label, this));
        edit = new QLineEdit(this);
        column->addWidget(edit);
    };
    field(S::current()->pay_card_name(), m_name);
    field(S::current()->pay_card_login(), m_account);
    m_account->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(S::current()->cancel(), this);
    m_save = new QPushButton(S::current()->save(), this);
    for (QPushButton *b : {m_cancel, m_save}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(36);
        buttons->addWidget(b, 1);
    }
    m_cancel->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#999999;font-size:15px;}"));
    m_save->setStyleSheet(
        QStringLiteral("QPushButton{border:none;color:#1677FF;font-size:15px;font-weight:bold;}"));
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this, QVariant(false));
    });
    connect(m_save, &QPushButton::clicked, this,
            [this] { startDetached(runSave(), "WithdrawalCardDialog: save"); });
}

// The dialog can be destroyed while the save step runs, so self is checked before any member is
// touched after the await.
QCoro::Task<void> WithdrawalCardDialog::runSave()
{
    QPointer<WithdrawalCardDialog> self(this);
    auto saving = m_saveStep(m_name->text().trimmed(), m_account->text().trimmed());
    const bool added = co_await std::move(saving);
    if (!self || !added)
        co_return;
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this, QVariant(true));
}
