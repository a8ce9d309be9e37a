#include "app/views/short/widgets/dialog_share_short_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/http_header_net_work_image.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/utils.h"
#include "app/views/chat/message_help.h"
#include "app/views/contact/friend_vm.h"

DialogShareShortView::DialogShareShortView(ShortHomeListDetailEntity drama, QWidget *parent)
    : QWidget(parent), m_drama(std::move(drama))
{
    setObjectName(QStringLiteral("DialogShareShortView"));
    setFixedHeight(kHeight);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(8);

    // The title centred over the whole width, the cross at its right.
    auto *titleRow = new QWidget(this);
    titleRow->setFixedHeight(36);
    auto *title = new QLabel(QStringLiteral("分享至"), titleRow);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px; font-weight: 500;").arg(theme.onSurface.name()));
    m_close = new QToolButton(titleRow);
    m_close->setObjectName(QStringLiteral("shareShortClose"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; border: none; }")
                               .arg(theme.onSurface.name()));
    connect(m_close, &QToolButton::clicked, this, &DialogShareShortView::closeSheet);
    auto *titleLayout = new QGridLayout(titleRow);
    titleLayout->setContentsMargins(12, 0, 12, 0);
    titleLayout->addWidget(title, 0, 0, Qt::AlignCenter);
    titleLayout->addWidget(m_close, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(titleRow);

    const QList<FriendRecord> friends = FriendVm::instance().friendList();
    if (friends.isEmpty()) {
        column->addStretch(1);
        return;
    }
    auto *strip = new QScrollArea(this);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget;
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(16, 0, 16, 0);
    cells->setSpacing(16);
    for (const FriendRecord &record : friends) {
        if (!record)
            continue;
        const Friend person{record->uid(), record->nickname.value_or(QString())};
        auto *cell = new QWidget(row);
        cell->setCursor(Qt::PointingHandCursor);
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        auto *avatar = new HttpHeaderNetWorkImage(person.uid, kAvatarSize, kAvatarSize, {}, cell);
        avatar->setFixedSize(kAvatarSize, kAvatarSize);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *name = new QLabel(Utils::truncateText(person.nickname, 4), cell);
        name->setObjectName(QStringLiteral("shareShortName"));
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignHCenter);
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(theme.onSurface.name()));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(avatar, 0, Qt::AlignHCenter);
        stack->addWidget(name, 0, Qt::AlignHCenter);
        cell->installEventFilter(this);
        cells->addWidget(cell);
        m_cells << cell;
        m_friends << person;
    }
    cells->addStretch(1);
    strip->setWidget(row);
    row->setAutoFillBackground(false);
    column->addWidget(strip, 1);
}

QLabel *DialogShareShortView::nameOf(int index) const
{
    return index >= 0 && index < m_cells.size()
               ? m_cells.at(index)->findChild<QLabel *>(QStringLiteral("shareShortName"))
               : nullptr;
}

QCoro::Task<bool> DialogShareShortView::shareTo(int index)
{
    if (m_sending || index < 0 || index >= m_friends.size())
        co_return false;
    const Friend person = m_friends.at(index);
    const QString card = QString::fromStdString(m_drama.toJson().dump());
    // What the send path refuses without a word (no friend id, a card it does not take) is said here.
    if (Utils::isEmpty(person.uid) || !MessageHelp::canSendContent(kDramaCardType, card)) {
        IMToast::showDetached(QStringLiteral("分享失败"));
        emit shareFinished(false);
        co_return false;
    }
    QPointer<DialogShareShortView> self(this);
    m_sending = true;
    auto sending = MessageHelp::sendMessage(person.uid, person.nickname, card, kDramaCardType);
    const bool sent = co_await std::move(sending);
    if (!self)
        co_return sent;
    m_sending = false;
    // A frame the connection did not write is toasted by the send path; the panel stays for another try.
    if (sent) {
        IMToast::showDetached(QStringLiteral("操作成功"));
        closeSheet();
    }
    emit shareFinished(sent);
    co_return sent;
}

void DialogShareShortView::closeSheet()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

bool DialogShareShortView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const int index = m_cells.indexOf(static_cast<QWidget *>(watched));
        if (index >= 0) {
            startDetached(shareTo(index), "DialogShareShortView: share");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DialogShareShortView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal radius = 12;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0, 0, 0, radius), radius, radius);
    painter.fillPath(path, ThemeManager::currentOrFallbackTheme().card);
}
