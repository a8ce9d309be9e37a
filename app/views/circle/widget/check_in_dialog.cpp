#include "app/views/circle/widget/check_in_dialog.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"

namespace {

// The dialog's picture: a ribboned card painted by the app.
class CheckInCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(0xFF, 0x9A, 0x3C));
        fill.setColorAt(0.4, QColor(0xFF, 0xE2, 0xB8));
        fill.setColorAt(1, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rect(), 16, 16);
        p.setBrush(QColor(255, 255, 255, 90));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(40 + i * 90, 30 + (i % 2) * 10), 6, 6);
    }
};

} // namespace

CheckInDialog::CheckInDialog(std::int64_t getValue, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckInDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(280);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *card = new CheckInCard(this);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 60, 20, 20);
    inside->setSpacing(10);
    m_title = new QLabel(QStringLiteral("连续签到3天成功"), card);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: #6B3A0F; font-size: 19px; font-weight: bold;"));
    m_gain = new QLabel(QStringLiteral("获得") + QString::number(getValue) + QStringLiteral("经验值"), card);
    m_gain->setTextFormat(Qt::PlainText);
    m_gain->setAlignment(Qt::AlignCenter);
    m_gain->setStyleSheet(QStringLiteral("color: #8C6A4A; font-size: 14px;"));
    m_ok = new QPushButton(QStringLiteral("知道了"), card);
    m_ok->setObjectName(QStringLiteral("checkInOk"));
    m_ok->setCursor(Qt::PointingHandCursor);
    m_ok->setFixedHeight(40);
    m_ok->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 20px; color: white; "
                                       "font-size: 16px; background: #FF8A1F; }"));
    inside->addWidget(m_title);
    inside->addWidget(m_gain);
    inside->addSpacing(8);
    inside->addWidget(m_ok);
    column->addWidget(card);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("checkInClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(36, 36);
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid white; border-radius: 18px; "
                                          "color: white; font-size: 16px; background: transparent; }"));
    column->addWidget(m_close, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &CheckInDialog::dismiss);
    connect(m_close, &QPushButton::clicked, this, &CheckInDialog::dismiss);
}

void CheckInDialog::dismiss()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

CheckInDialog *CheckInDialog::open(QWidget *context, CheckInDialog *dialog)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    options.barrierColor = Qt::transparent;
    options.barrierDismissible = false;
    startDetached(Navigator::showDialog(context, dialog, options), "check-in dialog");
    return dialog;
}
