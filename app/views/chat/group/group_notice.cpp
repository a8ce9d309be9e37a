/*
 * Shows a group's notice with its last editor and time, and follows GroupVm while the page is
 * open. The constructor decides once whether the route's group is the chat now open; if not, it
 * builds the title bar alone and connects nothing. Otherwise it creates the widgets a single time,
 * and rebuild fills them from the group's record, first at the end of the constructor and then on
 * each GroupVm change. The edit button leads to EditGroupNotice with the same group id.
 */
#include "app/views/chat/group/group_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/edit_group_notice.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/widget/chat_info_rows.h"
#include "l10n/s.h"

namespace {

QLabel *groupNoticeLabel(const QString &name, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // By default QLabel detects rich text by itself; plain text shows markup in a name or notice
    // as typed.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(palette);
    return label;
}

} // namespace

GroupNotice::GroupNotice(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("GroupNotice"));
    // A plain child widget does not paint its Window colour by itself, so the palette below needs
    // this flag.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(palette);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->chat_group_info_notice(), this);
    page->addWidget(m_navBar);

    // A route without an argument gives an empty id, which the next test refuses even if the
    // chat's target id is empty too.
    m_groupId = m_argument ? m_argument->toString() : QString();
    const bool open = !m_groupId.isEmpty() && ChatVM::instance().targetChatType() == 2 &&
                      ChatVM::instance().targetId() == m_groupId;
    // Leaving here keeps the edit button, the content and the labels null. rebuild uses them
    // unchecked, so it may only be connected or called below this point.
    if (!open) {
        page->addStretch(1);
        return;
    }

    m_edit = new QPushButton(S::current()->edit(), m_navBar);
    m_edit->setObjectName(QStringLiteral("groupNoticeEdit"));
    m_edit->setFlat(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:16px;color:%1;}")
            .arg(ThemeManager::currentTextColor().name()));
    m_navBar->setActions({m_edit});
    connect(m_edit, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new EditGroupNotice(QVariant(m_groupId))),
                      "GroupNotice: edit");
    });

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so a long notice wraps and grows downwards; sideways
    // scrolling is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Unfilled, the viewport lets the page's background show while the content is hidden.
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("groupNoticeContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *editor = new QHBoxLayout;
    editor->setSpacing(10);
    m_avatarBox = new QWidget(m_content);
    m_avatarBox->setFixedSize(kEditorAvatarSize, kEditorAvatarSize);
    // The box starts empty; rebuild puts the avatar into this layout once the editor is known.
    new QHBoxLayout(m_avatarBox);
    m_avatarBox->layout()->setContentsMargins(0, 0, 0, 0);
    editor->addWidget(m_avatarBox);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    m_editorName = groupNoticeLabel(QStringLiteral("groupNoticeEditor"), 15, m_content);
    who->addWidget(m_editorName);
    m_time = groupNoticeLabel(QStringLiteral("groupNoticeTime"), 12, m_content);
    // The style sheet's grey wins over the palette colour set by groupNoticeLabel.
    m_time->setStyleSheet(QStringLiteral("color:#999999;"));
    who->addWidget(m_time);
    editor->addLayout(who, 1);
    column->addLayout(editor);
    column->addWidget(new chat_info_rows::Divider(m_content));
    m_text = groupNoticeLabel(QStringLiteral("groupNoticeText"), 17, m_content);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_text);
    column->addStretch(1);
    scroll->setWidget(m_content);
    page->addWidget(scroll, 1);

    // The signal reports later changes only, so the first fill needs the direct call. Both come
    // last because rebuild touches all the widgets made above.
    connect(&GroupVm::instance(), &GroupVm::changed, this, &GroupNotice::rebuild);
    rebuild();
}

void GroupNotice::rebuild()
{
    const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(m_groupId);
    const QString me = UserInfoVm::instance().currentUser().uid();
    // An empty uid must not count: it would equal the empty string that stands for a record
    // without an owner, and show the edit button to a user not yet known.
    const bool owner = !me.isEmpty() && record.g_owner_user_uid.value_or(QString()) == me;
    m_edit->setVisible(owner || GroupVm::instance().amAdmin());

    const QString notice = record.g_notice.value_or(QString());
    // Without a notice the whole content is hidden and the labels keep their old text, which is
    // replaced before it can matter: a later notice runs through the lines below.
    m_content->setVisible(!notice.isEmpty());
    if (notice.isEmpty())
        return;
    const QString editorUid = record.g_notice_updateuid.value_or(QString());
    // The avatar is made anew only for another editor, so other GroupVm changes do not load the
    // picture again. The second test serves the first fill: with no editor recorded both uids are
    // "", yet the box still needs its avatar.
    if (editorUid != m_editorUid || m_avatarBox->findChildren<QWidget *>().isEmpty()) {
        m_editorUid = editorUid;
        // Direct children only: deleting a widget deletes its own children, and a recursive list
        // would delete those twice. Deletion also takes the old avatar out of the layout.
        qDeleteAll(m_avatarBox->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        auto *avatar =
            new HttpHeaderNetWorkImage(editorUid, kEditorAvatarSize, kEditorAvatarSize, {}, m_avatarBox);
        avatar->setFixedSize(kEditorAvatarSize, kEditorAvatarSize);
        m_avatarBox->layout()->addWidget(avatar);
    }
    m_editorName->setText(record.g_notice_updatename.value_or(QString()));
    m_time->setText(Utils::timestampToDateNoYear(QVariant(record.g_notice_updatetime.value_or(QString()))));
    m_text->setText(notice);
}
