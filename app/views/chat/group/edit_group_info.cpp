/*
 * Shows a group's avatar, name and description and lets its owner or an admin change them. The
 * page works just for the group whose chat is open, which the constructor settles once in m_open.
 * What it displays comes from the record in GroupVm: rebuild copies it into the labels at opening
 * and at each change signal. An edit runs from a row through canEdit and a dialog to editName,
 * which asks the service first and then updates the shared record and the conversation list. The
 * avatar takes its own path through a bottom sheet, the picture picker and an upload.
 */
#include "app/views/chat/group/edit_group_info.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

#include "app/components/cached_network_image.h"
#include "app/components/default_avatar.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_workspace.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/server_resource_access_help.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/widget/chat_info_rows.h"
#include "app/views/chat/widget/cropped_picture.h"
#include "app/views/chat/widget/input_dialog.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

const QColor kEditGroupBlue = QColor::fromRgba(0xFF0063FF);

// A small caption above a card. Plain text format keeps Qt from reading markup into the text.
QLabel *editGroupGreyLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(16, 0, 16, 0);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:#999999;"));
    return label;
}

// The avatar's source sheet: "拍照", "从相册选择", "取消"; each row closes it first.
class EditGroupAvatarSheet : public QWidget {
public:
    // The sheet knows nothing of the page: it is handed one function, which the camera and album
    // rows both run.
    explicit EditGroupAvatarSheet(std::function<void()> onPick, QWidget *parent = nullptr)
        : QWidget(parent), m_onPick(std::move(onPick))
    {
        setObjectName(QStringLiteral("EditGroupAvatarSheet"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        const S *s = S::current();
        addRow(column, s->my_info_edit_head_camera(), QStringLiteral("avatarSheetCamera"), true);
        column->addWidget(new chat_info_rows::Divider(this));
        addRow(column, s->my_info_edit_head_album(), QStringLiteral("avatarSheetAlbum"), true);
        column->addWidget(new chat_info_rows::Divider(this));
        addRow(column, s->cancel(), QStringLiteral("avatarSheetCancel"), false);
    }

    // Three rows of 62 and the two margins of 8 take 202 pixels before the dividers, so a change
    // to the rows has to be matched in kSheetHeight.
    QSize sizeHint() const override { return QSize(360, EditGroupInfo::kSheetHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF box(rect());
        path.addRoundedRect(box, 12, 12);
        path.addRect(box.adjusted(0, 12, 0, 0));
        painter.fillPath(path.simplified(), ThemeManager::currentCardColor());
    }

private:
    // `picks` tells the rows that go on to choose a picture from the cancel row, which just closes
    // the sheet.
    void addRow(QVBoxLayout *column, const QString &text, const QString &name, bool picks)
    {
        auto *row = new QPushButton(text, this);
        row->setObjectName(name);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setFixedHeight(62);
        QFont font = row->font();
        font.setPixelSize(16);
        row->setFont(font);
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;}")
                               .arg(ThemeManager::currentTextColor().name()));
        column->addWidget(row);
        connect(row, &QPushButton::clicked, this, [this, picks] {
            // Copied to a local before the route is removed, because the sheet and its m_onPick
            // may go with the route.
            const std::function<void()> onPick = m_onPick;
            if (Navigator *navigator = Navigator::maybeOf(this))
                navigator->removeRoute(this);
            if (picks && onPick)
                onPick();
        });
    }

    std::function<void()> m_onPick;
};

} // namespace

// Builds the page in two stages: the navigation bar always, the rest only for the open group.
// Colours are read from the theme here, at construction.
EditGroupInfo::EditGroupInfo(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditGroupInfo"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(palette);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->edit_group_info_title(), this);
    page->addWidget(m_navBar);

    // A missing argument gives an empty id, and an empty id never counts as open, even if the
    // chat's target id were empty as well.
    m_groupId = m_argument ? m_argument->toString() : QString();
    m_open = !m_groupId.isEmpty() && ChatVM::instance().targetChatType() == 2 &&
             ChatVM::instance().targetId() == m_groupId;
    if (!m_open) {
        // Nothing to show or change for a group whose chat is not open.
        page->addStretch(1);
        // The avatar, the rows and their connections do not exist on this path. canEdit and
        // rebuild therefore test m_open before anything else.
        return;
    }
    const S *s = S::current();

    page->addSpacing(24);
    m_avatar = new CachedNetworkImage(this);
    m_avatar->setObjectName(QStringLiteral("editGroupAvatar"));
    m_avatar->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatar->setCornerRadius(10);
    // Twice the drawn side in both directions, so the picture keeps its detail on screens with a
    // pixel ratio of 2.
    m_avatar->setDecodeSize(QSize(kAvatarSize * 2, kAvatarSize * 2));
    m_avatar->setErrorWidget(
        [](QPainter &painter, const QRect &box) { DefaultAvatar::paintCover(painter, box); });
    page->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_changeAvatar = new QPushButton(s->change_the_avatar(), this);
    m_changeAvatar->setObjectName(QStringLiteral("editGroupChangeAvatar"));
    m_changeAvatar->setFlat(true);
    m_changeAvatar->setCursor(Qt::PointingHandCursor);
    m_changeAvatar->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:15px;padding:8px;}")
            .arg(kEditGroupBlue.name()));
    page->addWidget(m_changeAvatar, 0, Qt::AlignHCenter);
    page->addSpacing(16);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(8);
    column->addWidget(editGroupGreyLabel(s->group_info_edit_name(), this));
    // Created empty; the rebuild at the end of the constructor puts in the text.
    m_nameValue = chat_info_rows::value(QString(), this);
    m_nameValue->setObjectName(QStringLiteral("editGroupName"));
    m_nameValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameRow = chat_info_rows::row(QString(), QStringLiteral("editGroupNameRow"), this, m_nameValue);
    column->addWidget(chat_info_rows::cardOf(m_nameRow, this));
    column->addSpacing(8);
    column->addWidget(editGroupGreyLabel(s->group_info_edit_profile(), this));
    m_descValue = chat_info_rows::value(QString(), this);
    m_descValue->setObjectName(QStringLiteral("editGroupDesc"));
    m_descValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_descRow = chat_info_rows::row(QString(), QStringLiteral("editGroupDescRow"), this, m_descValue);
    column->addWidget(chat_info_rows::cardOf(m_descRow, this));
    page->addLayout(column);
    page->addStretch(1);

    connect(m_changeAvatar, &QPushButton::clicked, this, &EditGroupInfo::openAvatarSheet);
    connect(m_nameRow, &QPushButton::clicked, this, &EditGroupInfo::openNameDialog);
    connect(m_descRow, &QPushButton::clicked, this, &EditGroupInfo::openDescDialog);

    // Opening: reload the record, fill the two dialog fields, set the avatar address.
    startDetached(GroupVm::instance().getGroupInfo(m_groupId), "EditGroupInfo: group info");
    // The reload above is not waited for, so this is the record as GroupVm holds it now. A later
    // answer reaches the labels through the changed signal.
    const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(m_groupId);
    // Starting texts of the two dialogs. They are kept apart from the labels: rebuild does not
    // touch them, so a change signal cannot overwrite what the user is typing.
    m_nameText = record.g_name.value_or(QString());
    m_descText = record.desc.value_or(QString());
    m_avatarUrl = ImageCdnUrl::resolve(ServerResourceAccessHelp::getGroupAvatar(m_groupId));
    m_avatar->setUrl(m_avatarUrl);
    connect(&GroupVm::instance(), &GroupVm::changed, this, &EditGroupInfo::rebuild);
    // Called once by hand, as the labels would otherwise stay empty until the next change signal.
    rebuild();
}

// Owner or admin of the open group. It is worked out afresh at each call, so a change of role
// takes effect without reopening the page.
bool EditGroupInfo::canEdit() const
{
    if (!m_open)
        return false;
    const QString me = UserInfoVm::instance().currentUser().uid();
    const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(m_groupId);
    // The test for an empty uid matters: with nobody signed in and no owner in the record, both
    // sides would be empty and compare as equal.
    return (!me.isEmpty() && record.g_owner_user_uid.value_or(QString()) == me) ||
           GroupVm::instance().amAdmin();
}

void EditGroupInfo::rebuild()
{
    if (!m_open)
        return;
    const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(m_groupId);
    // Shown just when the record has no value at all; a value that is present but empty is shown
    // as it is.
    const QString unset = S::current()->chat_group_info_information_tip();
    // The cast relies on chat_info_rows::value having made both labels; a label built in another
    // way must not be put in these fields.
    static_cast<chat_info_rows::ElidedLabel *>(m_nameValue)->setFullText(record.g_name.value_or(unset));
    static_cast<chat_info_rows::ElidedLabel *>(m_descValue)->setFullText(record.desc.value_or(unset));
    const bool editable = canEdit();
    m_changeAvatar->setVisible(editable);
    // The rows stay visible to members who may not edit and merely lose the hand cursor. What
    // stops their clicks is the canEdit test in the dialog methods.
    m_nameRow->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_descRow->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Opens the dialog with m_nameText and passes the result to editName. Nothing here waits for the
// dialog: it and the page can each go first, hence a guarded pointer to both.
void EditGroupInfo::openNameDialog()
{
    if (!canEdit())
        return;
    QPointer<EditGroupInfo> self(this);
    auto *dialog =
        new InputLineDialog(S::current()->dialog_edit_group_name(),
                            S::current()->dialog_edit_group_name_tip(), m_nameText, kNameLimit, {});
    QPointer<InputLineDialog> guard(dialog);
    // Each keystroke is kept, so a name typed and then abandoned is there again when the dialog is
    // reopened on this page.
    connect(dialog->field(), &QLineEdit::textChanged, this,
            [this](const QString &text) { m_nameText = text; });
    connect(dialog->completeButton(), &QPushButton::clicked, this, [self, guard] {
        if (!guard || !self)
            return;
        // Read before dismiss, after which the dialog may no longer be there to ask.
        const QString text = guard->text();
        guard->dismiss();
        // The dialog is closed before the text is checked, so an empty name shows its message over
        // the page.
        startDetached(self->editName(text, QString(), name), "EditGroupInfo: name");
    });
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showDialog(this, dialog, options), "EditGroupInfo: name dialog");
}

void EditGroupInfo::openDescDialog()
{
    if (!canEdit())
        return;
    QPointer<EditGroupInfo> self(this);
    // The callback needs the dialog, yet has to be passed to the dialog's own constructor. It gets
    // a shared holder instead, which is filled right after construction and turns null when the
    // dialog is destroyed.
    auto dialogRef = std::make_shared<QPointer<InputDialog>>();
    auto *dialog = new InputDialog(
        ThemeManager::currentCardColor(), S::current()->dialog_edit_group_profile(), kDescFieldHeight,
        S::current()->dialog_edit_group_profile_tip(), m_descText, [self, dialogRef](const QString &text) {
            if (*dialogRef)
                (*dialogRef)->dismiss();
            if (self)
                startDetached(self->editName(QString(), text, description), "EditGroupInfo: description");
        });
    *dialogRef = dialog;
    // As with the name, the unfinished text is kept for the next opening.
    connect(dialog->field(), &QPlainTextEdit::textChanged, this, [this, dialogRef] {
        if (*dialogRef)
            m_descText = (*dialogRef)->text();
    });
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showDialog(this, dialog, options), "EditGroupInfo: description dialog");
}

// Saves one of the two values; `kind` chooses which, and the caller leaves the other empty. For
// example, editName("Hikers", "", name) calls modifyGroupName, then sets g_name and the
// conversation's title and leaves the description alone. A refused request changes nothing
// locally.
QCoro::Task<void> EditGroupInfo::editName(QString newName, QString newDesc, int kind)
{
    // Just the value being edited is tested, since the other one is empty by design.
    if (kind == name && newName.isEmpty()) {
        IMToast::showDetached(S::current()->dialog_edit_group_name_error());
        co_return;
    }
    if (kind == description && newDesc.isEmpty()) {
        IMToast::showDetached(S::current()->dialog_edit_group_profile_error());
        co_return;
    }
    QPointer<EditGroupInfo> self(this);
    // Copied before the wait, because the id is still needed afterwards when the page, and
    // m_groupId with it, may be gone.
    const QString gid = m_groupId;
    auto request = kind == name ? ApiGroup::instance().modifyGroupName(gid, newName)
                                : ApiGroup::instance().modifyGroupDesc(gid, newDesc);
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess())
        co_return;
    // The record and the conversation list change even when the page was left meanwhile: the service has
    // the new value.
    GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(gid);
    // The name also titles the group's entry in the conversation list, so that entry is changed
    // along with the record. The description has no counterpart there.
    if (!newName.isEmpty()) {
        record.g_name = newName;
        SessionVm::SessionUpdate update;
        update.nickname = newName;
        SessionVm::instance().updateSessions(gid, 2, update);
    }
    if (!newDesc.isEmpty())
        record.desc = newDesc;
    // The record was fetched after the reply and altered in one field, so changes made to its
    // other fields during the wait are written back intact.
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(record);
    if (!self)
        co_return;
    // From here on page members are used, which is why the test of self stands above and not
    // before the shared updates.
    if (!newName.isEmpty())
        m_nameText = newName;
    if (!newDesc.isEmpty())
        m_descText = newDesc;
}

void EditGroupInfo::openAvatarSheet()
{
    if (!canEdit())
        return;
    QPointer<EditGroupInfo> self(this);
    // The sheet is closed before this runs, and the page may have gone too, so the callback holds
    // a guarded pointer instead of `this`.
    auto *sheet = new EditGroupAvatarSheet([self] {
        if (self)
            startDetached(self->changeAvatar(), "EditGroupInfo: change avatar");
    });
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showBottomSheet(this, sheet, options), "EditGroupInfo: avatar sheet");
}

// Picks and crops a picture, uploads it through GroupVm and, in the callback, points the avatar at
// a new address. Both waits can outlast the page.
QCoro::Task<void> EditGroupInfo::changeAvatar()
{
    QPointer<EditGroupInfo> self(this);
    auto picking = cropped_picture::pickAndCrop(this);
    const QString path = co_await std::move(picking);
    // An empty path means there is no picture to upload; the current avatar stays.
    if (path.isEmpty() || !self)
        co_return;
    auto uploading = GroupVm::instance().updateGroupAvatar(m_groupId, path, [self](const QString &) {
        if (!self)
            return;
        const qint64 now = app_clock::nowMs();
        startDetached(ServerResourceAccessHelp::updateGroupAvatarCache(self->m_groupId),
                      "EditGroupInfo: avatar cache");
        // The group's avatar address is built from its id alone and would be the same as before
        // the upload. The clock value in milliseconds makes it a different address, so the image
        // is not taken for the one already shown.
        self->m_avatarUrl = ImageCdnUrl::resolve(ServerResourceAccessHelp::getGroupAvatar(self->m_groupId)) +
                            QStringLiteral("&t=") + QString::number(now);
        self->m_avatar->setUrl(self->m_avatarUrl);
    });
    co_await std::move(uploading);
}
