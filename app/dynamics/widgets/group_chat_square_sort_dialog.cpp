/*
 * Shows a group's card as a bottom panel and lets the user join the group or open its chat. The
 * constructor builds the widgets, fills them once without a record and starts the load; rebuild
 * then brings them in line with m_group whenever that changes. The action button leads either
 * straight to the chat or through a join request, a reload of the group list and then the chat.
 * The requests are coroutines that can outlast the panel, so they test a guarded pointer after
 * waiting. ClampedTextLabel lays out the description and cuts it at a line limit.
 */
#include "app/dynamics/widgets/group_chat_square_sort_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/http_header_net_work_image.h"
#include "app/components/theme_divider.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/event/event_bus.h"
#include "app/event/group_square_join_event.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/im_toast.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

const QColor kGroupCardGrey(0x99, 0x99, 0x99);
const QColor kCardBlue(0x00, 0x63, 0xFF);

// The fraction is dropped, so 14.7 becomes 14; Qt needs a pixel size above 0.
void cardPixelSize(QWidget *widget, double size)
{
    QFont font = widget->font();
    font.setPixelSize(int(size));
    widget->setFont(font);
}

// WindowText is the role that QLabel draws its text with and that ClampedTextLabel reads when
// painting.
void cardTextColour(QWidget *widget, const QColor &colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    widget->setPalette(pal);
}

// The owner's row: the whole row takes the click.
class GroupCardOwnerRow : public QWidget {
public:
    explicit GroupCardOwnerRow(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acting on release inside the row lets the user cancel a press by sliding off it. The labels
    // in the row ignore mouse events, so clicks on them arrive here too.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// m_group points to an optional from the start: the pointer itself is set, while the optional
// stays empty until load succeeds. Code here therefore tests has_value before it dereferences
// twice.
GroupChatSquareSortDialog::GroupChatSquareSortDialog(QString groupId, QWidget *parent)
    : QWidget(parent), m_groupId(std::move(groupId)),
      m_group(std::make_unique<std::optional<GroupInfoEntity>>())
{
    setObjectName(QStringLiteral("GroupChatSquareSortDialog"));
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 24);
    column->setSpacing(10);

    auto *top = new QHBoxLayout();
    top->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("groupCardClose"));
    m_close->setAutoRaise(true);
    m_close->setText(QStringLiteral("✕"));
    m_close->setCursor(Qt::PointingHandCursor);
    cardPixelSize(m_close, 20);
    m_close->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;background:transparent;}")
                               .arg(kGroupCardGrey.name()));
    connect(m_close, &QToolButton::clicked, this, &GroupChatSquareSortDialog::close);
    top->addWidget(m_close);
    column->addLayout(top);

    m_avatarSlot = new QHBoxLayout();
    m_avatarSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_avatarSlot);

    auto *title = new QHBoxLayout();
    title->setSpacing(0);
    // This stretch and the one after the count centre both labels as one unit.
    title->addStretch(1);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("groupCardName"));
    m_name->setTextFormat(Qt::PlainText);
    cardPixelSize(m_name, FStyle::fontSize14());
    title->addWidget(m_name);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("groupCardCount"));
    m_count->setTextFormat(Qt::PlainText);
    cardPixelSize(m_count, FStyle::fontSize14());
    cardTextColour(m_count, kGroupCardGrey);
    title->addWidget(m_count);
    title->addStretch(1);
    column->addLayout(title);
    column->addWidget(new ThemeDivider(this));

    m_ownerRow = new GroupCardOwnerRow(
        [this] {
            // The owner is looked up at the click, not when the row is built, since the record
            // arrives later; before that the uid is empty.
            const QString owner =
                m_group->has_value() ? (*m_group)->g_owner_user_uid.value_or(QString()) : QString();
            startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, owner), "group owner's page");
        },
        this);
    m_ownerRow->setObjectName(QStringLiteral("groupCardOwner"));
    auto *owner = new QHBoxLayout(m_ownerRow);
    owner->setContentsMargins(0, 4, 0, 4);
    owner->setSpacing(8);
    // A holder of fixed size keeps the row from shifting while rebuild swaps the avatar in it.
    auto *ownerAvatar = new QWidget(m_ownerRow);
    ownerAvatar->setFixedSize(33, 33);
    m_ownerAvatarSlot = new QHBoxLayout(ownerAvatar);
    m_ownerAvatarSlot->setContentsMargins(0, 0, 0, 0);
    owner->addWidget(ownerAvatar);
    m_ownerName = new QLabel(m_ownerRow);
    m_ownerName->setObjectName(QStringLiteral("groupCardOwnerName"));
    m_ownerName->setTextFormat(Qt::PlainText);
    cardPixelSize(m_ownerName, FStyle::fontSize12());
    owner->addWidget(m_ownerName, 1);
    auto *look = new QLabel(S::current()->dynamics_create_group_look_home_own(), m_ownerRow);
    cardPixelSize(look, FStyle::fontSize12());
    cardTextColour(look, kGroupCardGrey);
    owner->addWidget(look);
    auto *arrow = new QLabel(QStringLiteral("›"), m_ownerRow);
    cardPixelSize(arrow, 16);
    cardTextColour(arrow, kGroupCardGrey);
    owner->addWidget(arrow);
    column->addWidget(m_ownerRow);
    column->addWidget(new ThemeDivider(this));

    auto *introduce = new QLabel(S::current()->dynamics_create_group_introduce(), this);
    cardPixelSize(introduce, FStyle::fontSize14());
    column->addWidget(introduce);
    m_desc = new ClampedTextLabel(kDescLines, this);
    m_desc->setObjectName(QStringLiteral("groupCardDesc"));
    cardPixelSize(m_desc, FStyle::fontSize14());
    cardTextColour(m_desc, kGroupCardGrey);
    // The height does not depend on the text, so the rows below stay put when the description
    // arrives.
    m_desc->setFixedHeight(125);
    column->addWidget(m_desc);
    column->addWidget(new ThemeDivider(this));
    column->addStretch(1);

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("groupCardAction"));
    // The style's radius of 19 is half of the 38 pixel height, which gives round ends.
    m_action->setFixedSize(152, 38);
    m_action->setCursor(Qt::PointingHandCursor);
    cardPixelSize(m_action, 16);
    m_action->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:19px;}"
                       "QPushButton:disabled{background:%2;}")
            .arg(kCardBlue.name(), kCardBlue.lighter(160).name()));
    connect(m_action, &QPushButton::clicked, this,
            [this] { startDetached(onAction(), "group card action"); });
    column->addWidget(m_action, 0, Qt::AlignHCenter);

    // The first call shows the empty card with the action disabled; load calls it again once there
    // is a record.
    rebuild();
    startDetached(load(), "group card load");
}

// Deleting through the unique_ptr needs the full GroupInfoEntity type, which this source file
// includes.
GroupChatSquareSortDialog::~GroupChatSquareSortDialog() = default;

const std::optional<GroupInfoEntity> &GroupChatSquareSortDialog::group() const
{
    return *m_group;
}

QCoro::Task<void> GroupChatSquareSortDialog::load()
{
    // The user can close the panel while the request runs, so no member may be touched after the
    // wait before this pointer is tested.
    QPointer<GroupChatSquareSortDialog> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().getGroupInfo(m_groupId);
    if (!self)
        co_return;
    const auto record = response.read<GroupInfoEntity>(ReadMode::strict, Decrypt::no);
    if (!record)
        co_return; // the empty card stays
    *m_group = *record;
    rebuild();
}

// Sets every dynamic part of the card from m_group and can be called repeatedly. The two avatars
// are replaced only when their keys change, so a rebuild after joining does not load them anew.
void GroupChatSquareSortDialog::rebuild()
{
    const GroupInfoEntity *group = m_group->has_value() ? &**m_group : nullptr;
    const QString gid = group ? group->gid() : QString();
    const QString stamp = group ? group->avatarUpdateTime.value_or(QString()) : QString();
    if (!m_avatar || m_avatar->groupId() != gid || m_avatar->avatarUpdateTime() != stamp) {
        // On the first call this deletes null, which does nothing; later, deleting the widget also
        // takes it out of its layout.
        delete m_avatar;
        m_avatar = new HttpGroupHeaderNetWorkImage(gid, stamp, 64, 64, this);
        m_avatar->setFixedSize(64, 64);
        m_avatarSlot->addWidget(m_avatar, 0, Qt::AlignHCenter);
    }
    m_name->setText(group ? Utils::truncateText(group->g_name.value_or(QString()), kNameLength) : QString());
    m_count->setText(group ? QStringLiteral(" (") + group->g_member_count.value_or(QString()) +
                                 QStringLiteral(") ")
                           : QString());
    const QString owner = group ? group->g_owner_user_uid.value_or(QString()) : QString();
    // The test for an empty slot covers the first call, where the owner is empty and equals an
    // unset m_ownerAvatarUid.
    if (m_ownerAvatarUid != owner || m_ownerAvatarSlot->isEmpty()) {
        m_ownerAvatarUid = owner;
        // An item taken from a layout belongs to the caller and does not own its widget, so both
        // are deleted.
        while (QLayoutItem *item = m_ownerAvatarSlot->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_ownerAvatarSlot->addWidget(new HttpHeaderNetWorkImage(owner, 33, 33, {}, m_ownerRow));
    }
    m_ownerName->setText(group ? group->g_owner_name.value_or(QString()) : QString());
    m_desc->setText(group ? group->desc.value_or(QString()) : QString());
    // The label asks for "0" and the action for "1": any other value reads "去聊天" and asks to join.
    const bool outsider = group && group->imIsInGroup == QStringLiteral("0");
    m_action->setText(outsider ? S::current()->dynamics_create_group_join() : S::current()->dynamics_create_group_in_join());
    // Until a record with an id is there, no join request can name its group.
    m_action->setEnabled(group && group->hasId());
    // Sent last, when the widgets already match the record. The one sent during construction comes
    // before an outside listener can connect.
    emit groupChanged();
}

// Runs on a tap on the action button. A member goes straight to the chat; anyone else sends a join
// request, and on success the panel updates its own record instead of fetching it again.
QCoro::Task<void> GroupChatSquareSortDialog::onAction()
{
    // m_joining turns away a second call while a join request is under way.
    if (!m_group->has_value() || !(*m_group)->hasId() || m_joining)
        co_return;
    if ((*m_group)->imIsInGroup == QStringLiteral("1")) {
        openChat();
        co_return;
    }
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    // The request names the current user as the one member to add. The values are copied before
    // the wait, so `me` is not needed after it.
    const QList<CreateGroupEntity> members{CreateGroupEntity{me.nickname.value_or(QString()), me.uid()}};
    QPointer<GroupChatSquareSortDialog> self(this);
    m_joining = true;
    m_action->setEnabled(false);
    const BaseResponse response =
        co_await ApiGroup::instance().inviteGroup((*m_group)->gid(), members, QStringLiteral("3"), QString());
    // Tested before the members below are written, since the panel may have gone during the
    // request.
    if (!self)
        co_return;
    m_joining = false;
    // Enabled again before the result is examined, so a failed request can be repeated.
    m_action->setEnabled(true);
    if (!response.isSuccess())
        co_return; // the request's own toast told why
    // With "1" here the user is not treated as a member yet: a message is shown and the panel
    // closes without the join event, a list reload or the chat.
    if ((*m_group)->groupingVerification == QStringLiteral("1")) {
        IMToast::showDetached(S::current()->dynamics_create_group_join_error());
        close();
        co_return;
    }
    app_main::eventBus().fire(GroupSquareJoinEvent{});
    (*m_group)->imIsInGroup = QStringLiteral("1");
    // With imIsInGroup now "1", the button's label changes and the next tap opens the chat.
    rebuild();
    bool reloaded = false;
    // The callback is what marks the reload as done. Its flag lives in this coroutine's frame,
    // which stays in place while it waits, even if the panel goes.
    co_await GroupVm::instance().getGroupList([&reloaded] { reloaded = true; });
    // A failed reload leaves the panel open on "去聊天"; a tap then goes to the chat.
    if (self && reloaded)
        openChat();
}

// Needs a loaded record, which onAction has checked. The panel is closed first and the chat is
// then pushed from the page below.
void GroupChatSquareSortDialog::openChat()
{
    const GroupInfoEntity &group = **m_group;
    // The session takes its own copies, because `group` refers to data the panel owns.
    SessionEntity session;
    session.chatType = 2;
    session.id = group.gid();
    session.nickName = group.g_name;
    session.deleted = false;
    // The chat opens from the page beneath once the panel is gone.
    Navigator *nav = Navigator::maybeOf(this);
    // Found before close, since the panel may no longer have a navigator afterwards.
    QPointer<QWidget> beneath = nav ? nav->topPage() : parentWidget();
    close();
    // The page and session are passed as arguments, not captured: arguments are kept in the
    // coroutine's frame, whereas captures would go with the temporary lambda and dangle after the
    // first suspension.
    if (beneath)
        startDetached(
            [](QPointer<QWidget> from, SessionEntity s) -> QCoro::Task<void> {
                if (from)
                    co_await RouterManager::navigateTo(from, new ChatGroup(QVariant::fromValue(s)));
            }(beneath, session),
            "group chat from a post");
}

// Hides QWidget::close for callers in this class: it takes the panel off the navigator and does
// nothing when there is none.
void GroupChatSquareSortDialog::close()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

// Fills a panel with rounded top corners and square bottom ones. Qt counts angles anticlockwise
// from three o'clock, so the sweeps of -90 run clockwise: 180 to 90 at the left corner, 90 to 0 at
// the right.
void GroupChatSquareSortDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    const QRectF r = rect();
    constexpr qreal radius = 10;
    panel.moveTo(r.left(), r.bottom() + 1);
    panel.lineTo(r.left(), r.top() + radius);
    panel.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    panel.lineTo(r.right() + 1 - radius, r.top());
    panel.arcTo(QRectF(r.right() + 1 - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    panel.lineTo(r.right() + 1, r.bottom() + 1);
    panel.closeSubpath();
    painter.fillPath(panel, palette().color(QPalette::Base));
}

// ---- ClampedTextLabel

ClampedTextLabel::ClampedTextLabel(int maxLines, QWidget *parent) : QWidget(parent), m_maxLines(maxLines) {}

// Only a repaint is requested: no size hint depends on the text, and the line breaks are worked
// out anew on each use.
void ClampedTextLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

// Breaks the text at the current width and font and keeps at most m_maxLines lines. Nothing is
// cached, so painting and the two queries agree after a resize or font change. The limit must be
// at least 1, as a truncated text rewrites the last kept line.
ClampedTextLabel::Laid ClampedTextLabel::layoutLines() const
{
    Laid laid;
    const qreal width = std::max(1, contentsRect().width());
    // A typed line break ends its line.
    QString text = m_text;
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one, so
    // positions stay the same.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line takes; its start and length are read
        // after this, and the next line begins where it ends.
        line.setLineWidth(width);
        // A further valid line proves that text is left over. With a limit of 3, a text of exactly
        // 3 lines stays whole and a fourth line marks it truncated.
        if (laid.lines.size() == m_maxLines) {
            laid.truncated = true;
            break;
        }
        lastStart = line.textStart();
        laid.lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    if (laid.truncated) {
        // The last line shows as much of the rest as fits, then the ellipsis.
        QString rest = text.mid(lastStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        // The rest can fit the width when a typed break ended the last line early: "ab", break,
        // "cd" comes back as "ab cd" without an ellipsis, so one is added below.
        const QString elided = fontMetrics().elidedText(rest, Qt::ElideRight, int(width));
        laid.lines.last() = elided.endsWith(QChar(0x2026)) ? elided : elided + QChar(0x2026);
    }
    return laid;
}

QStringList ClampedTextLabel::shownLines() const
{
    return layoutLines().lines;
}

bool ClampedTextLabel::isTruncated() const
{
    return layoutLines().truncated;
}

void ClampedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int lineHeight = fontMetrics().lineSpacing();
    QRect line(contentsRect().left(), contentsRect().top(), contentsRect().width(), lineHeight);
    // Lines are drawn one line spacing apart from the top; those beyond the widget's height are
    // clipped.
    for (const QString &text : layoutLines().lines) {
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        line.translate(0, lineHeight);
    }
}
