/*
 * Builds the column of author row, title, foldable text and added parts that lies over a video,
 * and keeps its height in step with the text. The constructor makes the block's own children once;
 * the setters then change texts, visibility and button style, so the block can serve another post
 * without being rebuilt. Height is agreed in a loop: layoutForWidth sizes the text box for a
 * width, and when the text's layout changes, the event filter emits heightChanged so that the
 * owner can ask again. The same filter turns left clicks on the avatar into avatarTapped.
 */
#include "app/video_feed/widgets/video_author_block.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/http_header_net_work_image.h"
#include "app/dynamics/widgets/expandable_more_text_field.h"
#include "app/theme/theme_constants.h"
#include "app/utils/utils.h"
#include "l10n/s.h"

VideoAuthorBlock::VideoAuthorBlock(const QString &userId, const QString &nickname, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("videoAuthorBlock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The avatar's own tap (the profile opener) stays off: the page decides, it checks the sign-in first.
    m_avatar = new HttpHeaderNetWorkImage(userId, kAvatarSize, kAvatarSize, {}, this);
    m_avatar->setObjectName(QStringLiteral("videoAuthorAvatar"));
    m_avatar->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatar->setCursor(Qt::PointingHandCursor);
    m_avatar->installEventFilter(this);
    row->addWidget(m_avatar, 0);
    m_nickname = new QLabel(nickname, this);
    m_nickname->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 600;"));
    // Plain text keeps a nickname containing markup, such as "<b>", literal; the label's default
    // would try to render it.
    m_nickname->setTextFormat(Qt::PlainText);
    m_follow = new QPushButton(this);
    m_follow->setObjectName(QStringLiteral("videoAuthorFollow"));
    m_follow->setCursor(Qt::PointingHandCursor);
    // Twice the 13px corner radius in setFollowing's style sheets, which makes the button's ends
    // half circles; change the two together.
    m_follow->setFixedHeight(26);
    connect(m_follow, &QPushButton::clicked, this, &VideoAuthorBlock::followTapped);
    row->addWidget(m_nickname, 0);
    row->addWidget(m_follow, 0);
    row->addStretch(1);
    column->addLayout(row);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 600;"));
    m_title->hide();
    column->addWidget(m_title);

    m_contentBox = new QScrollArea(this);
    m_contentBox->setObjectName(QStringLiteral("videoAuthorContentBox"));
    m_contentBox->setFrameShape(QFrame::NoFrame);
    m_contentBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text takes the viewport's width and wraps to it, which is why the horizontal bar can
    // stay off.
    m_contentBox->setWidgetResizable(true);
    m_contentBox->setAutoFillBackground(false);
    m_contentBox->viewport()->setAutoFillBackground(false);
    m_contentBox->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 4px; background: transparent; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.4); border-radius: 2px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    m_content = new ExpandableMoreTextField(nullptr, QString(), SpecialTextStyle{Qt::white, 14});
    m_content->setObjectName(QStringLiteral("videoAuthorContent"));
    // Lets eventFilter see the text's layout requests, the source of heightChanged.
    m_content->installEventFilter(this);
    m_contentBox->setWidget(m_content);
    // The box takes the widget filled; the text lies over the video.
    m_content->setAutoFillBackground(false);
    m_contentBox->hide();
    column->addWidget(m_contentBox);
    // m_following is still -1 here, so this call passes the no-change test and gives the button
    // its first text and style.
    setFollowing(false);
}

void VideoAuthorBlock::setAuthor(const QString &userId, const QString &nickname)
{
    m_avatar->setUid(userId);
    m_nickname->setText(nickname);
}

void VideoAuthorBlock::setFollowing(bool following)
{
    // A style sheet set again restyles the button: only a change sets it.
    if (m_following == int(following))
        return;
    m_following = int(following);
    m_follow->setText(following ? S::current()->dynamics_followed_by() : S::current()->dynamics_follow());
    m_follow->setStyleSheet(
        following
            ? QStringLiteral("QPushButton { color: white; background: rgba(0, 0, 0, 0.45); border: none;"
                             " border-radius: 13px; padding: 0 12px; font-size: 13px; }")
            : QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                             " border-radius: 13px; padding: 0 12px; font-size: 13px; }")
                  .arg(theme_constants::accentColor.name()));
}

void VideoAuthorBlock::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!Utils::isEmpty(title));
}

void VideoAuthorBlock::setContent(const QString &content)
{
    // Showing the same state again leaves the text widget untouched.
    if (content != m_content->text())
        m_content->setText(content);
    m_contentBox->setVisible(!content.isEmpty());
}

void VideoAuthorBlock::addBelow(QWidget *part)
{
    // The block becomes the part's parent and so its owner; parts stack in the order they are
    // added.
    part->setParent(this);
    layout()->addWidget(part);
}

int VideoAuthorBlock::layoutForWidth(int width)
{
    // A text 500px high at this width gets a box of 350 and scrolls; one of 60 gets a box of 60.
    // An answer of 0 or less falls back to the size hint.
    const int contentHeight = m_content->heightForWidth(width);
    m_contentBox->setFixedHeight(
        std::min(kContentMaxHeight, contentHeight > 0 ? contentHeight : m_content->sizeHint().height()));
    // Asked only after the box has its fixed height, because that height is part of the sum. The
    // layout answers -1 when no visible item depends on the width, which can happen with the title
    // hidden; the size hint serves then.
    const int height = layout()->heightForWidth(width);
    return height > 0 ? height : sizeHint().height();
}

bool VideoAuthorBlock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatar) {
        // The press is taken too, so neither half of the tap reaches the pager as a tap on the video.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *release = static_cast<QMouseEvent *>(event);
            if (release->button() != Qt::LeftButton)
                return false;
            // Releasing outside the avatar cancels the tap, but the event is still consumed.
            if (m_avatar->rect().contains(release->position().toPoint()))
                emit avatarTapped();
            return true;
        }
    } else if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_changeQueued) {
        // Once the text's own layout has settled.
        m_changeQueued = true;
        // The flag folds a burst of layout requests into one signal. With the block as context
        // object, the call is dropped if the block is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the signal, so a layout request caused by the owner's relayout can
            // queue another round.
            m_changeQueued = false;
            emit heightChanged();
        });
    }
    return QWidget::eventFilter(watched, event);
}
