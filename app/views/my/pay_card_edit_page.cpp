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
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/views/my/wallet_page_frame.h"

namespace {

constexpr std::chrono::milliseconds kPayCardMessageTime{2000};

QWidget *payCardFormRow(const QString &icon, const QString &label, QLineEdit *field, const AppTheme &theme,
                        QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(52);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *glyph = new QLabel(icon, row);
    glyph->setStyleSheet(QStringLiteral("color:#1677FF;font-size:16px;"));
    layout->addWidget(glyph);
    auto *caption = new QLabel(label, row);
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
        wallet_page_frame::setUp(this, QStringLiteral("PayCardEditPage"), QStringLiteral("添加收款账户"));
    QVBoxLayout *column = frame.column;

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    auto *header =
        new QLabel(QStringLiteral("▣  支付宝收款账户\n提现审核通过后，将按此账户信息处理打款"), this);
    header->setObjectName(QStringLiteral("payCardHeader"));
    header->setWordWrap(true);
    header->setStyleSheet(QStringLiteral("background:#1677FF;color:white;border-radius:12px;padding:16px;"
                                         "font-size:14px;"));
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
    m_name->setPlaceholderText(QStringLiteral("请输入支付宝实名姓名"));
    formColumn->addWidget(
        payCardFormRow(QStringLiteral("👤"), QStringLiteral("真实姓名"), m_name, theme, form));
    m_login = new QLineEdit;
    m_login->setObjectName(QStringLiteral("payCardLogin"));
    m_login->setPlaceholderText(QStringLiteral("手机号/邮箱/支付宝登录账号"));
    formColumn->addWidget(
        payCardFormRow(QStringLiteral("@"), QStringLiteral("支付宝账号"), m_login, theme, form));
    body->addWidget(form);
    auto *tips = new QLabel(
        QStringLiteral("ⓘ 请确认姓名和支付宝账号准确无误，信息错误可能导致提现审核或打款失败。"), this);
    tips->setWordWrap(true);
    tips->setStyleSheet(
        QStringLiteral("background:#FFF8E1;color:#8A6D1F;border-radius:10px;padding:12px;font-size:13px;"));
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
    rebuild();
}

void PayCardEditPage::_submit()
{
    if (!DesktopPayment::allow(this))
        return;
    startDetached(_submitBehindGate(), "PayCardEditPage: save");
}

QCoro::Task<void> PayCardEditPage::_submitBehindGate()
{
    if (m_submitting)
        co_return;
    const QString name = m_name->text().trimmed();
    const QString login = m_login->text().trimmed();
    if (name.isEmpty()) {
        showMessage(QStringLiteral("请输入真实姓名"));
        co_return;
    }
    if (login.isEmpty()) {
        showMessage(QStringLiteral("请输入支付宝账号"));
        co_return;
    }
    QPointer<PayCardEditPage> self(this);
    m_submitting = true;
    rebuild();
    const BaseResponse reply =
        co_await ApiMyInfo::instance().addPayCard(login, name, UserInfoVm::instance().currentUser().uid());
    if (!self)
        co_return;
    m_submitting = false;
    rebuild();
    if (reply.isSuccess()) {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this, QVariant(true));
    }
}

void PayCardEditPage::showMessage(const QString &text)
{
    if (isVisible())
        SnackBar::show(text, kPayCardMessageTime);
}

void PayCardEditPage::rebuild()
{
    m_save->setText(m_submitting ? QStringLiteral("保存中...") : QStringLiteral("保存收款账户"));
    m_save->setEnabled(!m_submitting);
}
