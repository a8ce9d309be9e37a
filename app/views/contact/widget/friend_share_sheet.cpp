/*
 * Builds a fixed-height panel with a title, a close button and a sideways scrolling strip of
 * friends. The friend list is read once in the constructor, so later changes to it do not reach an
 * open panel. Each shown friend adds one entry to the cell list and one to the friend list, so a
 * single index serves both. The panel filters the events of its cells and turns a left button
 * release into a call of friendTapped() with that index.
 */
#include "app/views/contact/widget/friend_share_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/http_header_net_work_image.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/utils.h"
#include "app/views/contact/friend_vm.h"
#include "l10n/s.h"

FriendShareSheet::FriendShareSheet(int height, const QString &namePrefix, QWidget *parent)
    : QWidget(parent), m_namePrefix(namePrefix)
{
    setFixedHeight(height);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(8);

    // The title centred over the whole width, the cross at its right.
    auto *titleRow = new QWidget(this);
    titleRow->setFixedHeight(36);
    auto *title = new QLabel(S::current()->live_share_title(), titleRow);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px; font-weight: 500;").arg(theme.onSurface.name()));
    m_close = new QToolButton(titleRow);
    m_close->setObjectName(namePrefix + QStringLiteral("Close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAccessibleName(S::current()->general_close());
    m_close->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; border: none; }")
                               .arg(theme.onSurface.name()));
    connect(m_close, &QToolButton::clicked, this, &FriendShareSheet::closeSheet);
    auto *titleLayout = new QGridLayout(titleRow);
    titleLayout->setContentsMargins(12, 0, 12, 0);
    // Title and cross share one grid cell, so the cross takes no width from the title. Side by
    // side in a row they would push the title off centre.
    titleLayout->addWidget(title, 0, 0, Qt::AlignCenter);
    titleLayout->addWidget(m_close, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(titleRow);

    const QList<FriendRecord> friends = FriendVm::instance().friendList();
    if (friends.isEmpty()) {
        // Without friends the stretch keeps the title row at the top, and both lists stay empty.
        column->addStretch(1);
        return;
    }
    auto *strip = new QScrollArea(this);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below makes the scroll area its owner.
    auto *row = new QWidget;
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(16, 0, 16, 0);
    cells->setSpacing(16);
    for (const FriendRecord &record : friends) {
        // A skipped record adds to neither list, so an index counts the cells shown, not positions
        // in the friend list.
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
        // Half the side, 26.5 for 53, turns the square into a circle.
        avatar->avatarView()->setCornerRadius(kAvatarSize / 2.0);
        // The filter sits on the cell, so avatar and label let the mouse through; otherwise they
        // would be the target of a tap.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *name = new QLabel(Utils::truncateText(person.nickname, 4), cell);
        name->setObjectName(namePrefix + QStringLiteral("Name"));
        // Without this, QLabel could take a nickname containing markup for rich text.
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
    // Must follow setWidget(), which switches the background fill on; the row would then cover the
    // card painted in paintEvent().
    row->setAutoFillBackground(false);
    column->addWidget(strip, 1);
}

// Finds the label by its object name inside the one cell, since all cells use the same name. An
// index out of range gives null.
QLabel *FriendShareSheet::nameOf(int index) const
{
    return index >= 0 && index < m_cells.size()
               ? m_cells.at(index)->findChild<QLabel *>(m_namePrefix + QStringLiteral("Name"))
               : nullptr;
}

void FriendShareSheet::closeSheet()
{
    // Outside a navigator this does nothing.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

bool FriendShareSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The cast pointer is only compared with the stored cells, so any other watched object
        // gives -1 and its event passes on.
        const int index = m_cells.indexOf(static_cast<QWidget *>(watched));
        if (index >= 0) {
            friendTapped(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FriendShareSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal radius = 12;
    QPainterPath path;
    // The shape is made 12 taller than the panel so that its lower corners fall outside and are
    // clipped. At height 200 it reaches 212 and the curve starts at 200, leaving just the top
    // corners round.
    path.addRoundedRect(box.adjusted(0, 0, 0, radius), radius, radius);
    painter.fillPath(path, ThemeManager::currentOrFallbackTheme().card);
}
