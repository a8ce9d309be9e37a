/*
 * Builds the profile page of one user and runs the actions offered on it. The constructor lays out
 * a friend section and a stranger section once; rebuild() then fills in the texts and shows one of
 * the two, and it runs again whenever FriendVm emits changed. The click handlers ask
 * displayedFriend() at the moment of the click, so they act on the record cached then and not on
 * the one present when the page was built. initState() waits for the event loop and starts loading
 * the previews. The coroutines run detached and may resume after the page has been closed, hence
 * their QPointer to it.
 */
#include "app/views/contact/friend_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "app/api/api_contact.h"
#include "app/components/cached_network_image.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/name_badge.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/chat/chat.h"
#include "app/views/contact/add_friend_confirm.h"
#include "app/views/contact/edit_friend_remarks.h"
#include "app/views/contact/friend_info_set.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/meeting/call_utils.h"
#include "app/views/message/session_entity.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/uzone/friend_circle_home.h"
#include "l10n/s.h"

namespace {

constexpr int kInfoAvatarSize = 55;
constexpr int kInfoPreviewSize = 42;
constexpr int kInfoPreviewGap = 6;
constexpr int kInfoPreviewRadius = 4;
// The upper limit for thumbnails. A full strip is 3 * 42 + 2 * 6 = 138 pixels wide.
constexpr int kInfoPreviewCount = 3;
constexpr int kInfoActionGap = 80;
// The icon font's "more" glyph.
constexpr int kInfoMoreGlyph = 0xE60D;
const QColor kInfoActionColor(0x57, 0x6B, 0x95);

// The sex mark beside the name: a small round badge with the man's or woman's sign.
class InfoSexIcon : public QWidget {
public:
    InfoSexIcon(bool man, QWidget *parent) : QWidget(parent), m_man(man)
    {
        setObjectName(man ? QStringLiteral("sexMan") : QStringLiteral("sexWoman"));
        setFixedSize(15, 15);
    }
    bool isMan() const { return m_man; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No pen while the circle is filled, or it would get an outline. The text below is drawn
        // with the pen, so a colour has to be set again before drawText().
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_man ? QColor(0x3D, 0x8B, 0xFF) : QColor(0xFF, 0x6B, 0x9E));
        painter.drawEllipse(rect());
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_man ? QStringLiteral("♂") : QStringLiteral("♀"));
    }

private:
    bool m_man;
};

// A centred text action of the bottom cards ("发消息", "语音通话", "添加为好友").
QPushButton *infoAction(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    // Push buttons inside a QDialog are auto default, which would let Enter trigger the action.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(contact_page_kit::kRowHeight);
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:16px;}"
                       "QPushButton:pressed{background:rgba(0,0,0,0.05);}")
            .arg(kInfoActionColor.name()));
    return button;
}

} // namespace

FriendInfo::FriendInfo(std::optional<QVariant> arguments, int type, OpenChatHandler onOpenChat,
                       QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_type(type), m_onOpenChat(std::move(onOpenChat))
{
    setObjectName(QStringLiteral("FriendInfo"));
    // Has to come before the header is built: displayedFriend() falls back on this record, and the
    // avatar takes its uid from there.
    m_argumentRecord = contact_page_kit::recordOf(m_arguments);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(QString(), this);
    m_more = new QPushButton(m_navBar);
    m_more->setObjectName(QStringLiteral("friendInfoMore"));
    // The button shows only a glyph or three dots, so assistive tools get its meaning from this
    // name.
    m_more->setAccessibleName(S::current()->my_user_info_set());
    m_more->setFlat(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setFixedSize(40, 40);
    if (FStyle::hasIconGlyph(kInfoMoreGlyph))
        m_more->setIcon(FStyle::iconfont(kInfoMoreGlyph, 20));
    else
        m_more->setText(QStringLiteral("···"));
    m_navBar->setActions({m_more});
    page->addWidget(m_navBar);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 20);
    column->setSpacing(10);

    // Header: avatar, name line, account line.
    auto *header = new ContactCard(content);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 18, 16, 18);
    headerRow->setSpacing(14);
    // The avatar is built once and rebuild() leaves it alone. That is enough because the cache is
    // searched by the argument's own id: the record may be replaced, the user it describes is not.
    const QString uid = displayedFriend()->uid();
    auto *avatar = new HttpHeaderNetWorkImage(uid, kInfoAvatarSize, kInfoAvatarSize, {}, header);
    avatar->setObjectName(QStringLiteral("friendInfoAvatar"));
    headerRow->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    // Stays empty until rebuild() fills it with the name badge and, where known, the sex mark.
    m_nameLine = new QHBoxLayout;
    m_nameLine->setSpacing(6);
    texts->addLayout(m_nameLine);
    m_account = contact_page_kit::text(QString(), 14, header, contact_page_kit::kGrey);
    m_account->setObjectName(QStringLiteral("friendInfoAccount"));
    texts->addWidget(m_account);
    texts->addStretch(1);
    headerRow->addLayout(texts, 1);
    header->column()->addLayout(headerRow);
    column->addWidget(header);

    // Friend only: remark and moments, then the actions below a gap.
    m_friendSection = new QWidget(content);
    auto *friendColumn = new QVBoxLayout(m_friendSection);
    friendColumn->setContentsMargins(0, 0, 0, 0);
    friendColumn->setSpacing(0);
    auto *rows = new ContactCard(m_friendSection);
    m_remarkRow = contact_page_kit::chevronRow(S::current()->contact_info_set_remark_tip(),
                                               QStringLiteral("friendInfoRemark"), rows);
    rows->column()->addWidget(m_remarkRow);
    rows->column()->addWidget(contact_page_kit::divider(rows));
    m_circleRow = contact_page_kit::chevronRow(S::current()->contact_info_circle_tip(),
                                               QStringLiteral("friendInfoCircle"), rows);
    // 42 + 24 = 66 pixels, so a thumbnail fits with 24 pixels of height to spare.
    m_circleRow->setMinimumHeight(kInfoPreviewSize + 24);
    m_previews = new QWidget(m_circleRow);
    m_previews->setObjectName(QStringLiteral("friendInfoPreviews"));
    // The strip lies on top of the row's button. Letting the mouse through makes a click on a
    // thumbnail count as a click on the row.
    m_previews->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *previewLayout = new QHBoxLayout(m_previews);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(kInfoPreviewGap);
    // Between the label's stretch and the chevron: aligned to the right.
    auto *circleLayout = static_cast<QHBoxLayout *>(m_circleRow->layout());
    // count() - 1 is the index of the last item: with a label, a stretch and a chevron it is 2,
    // and the strip pushes the chevron to 3. This depends on chevronRow() adding the chevron last.
    circleLayout->insertWidget(circleLayout->count() - 1, m_previews);
    rows->column()->addWidget(m_circleRow);
    friendColumn->addWidget(rows);
    friendColumn->addSpacing(kInfoActionGap);
    auto *actions = new ContactCard(m_friendSection);
    m_send = infoAction(S::current()->contact_info_operate_send(), QStringLiteral("friendInfoSend"), actions);
    actions->column()->addWidget(m_send);
    actions->column()->addWidget(contact_page_kit::divider(actions));
    m_voice =
        infoAction(S::current()->contact_info_operate_voice(), QStringLiteral("friendInfoVoice"), actions);
    actions->column()->addWidget(m_voice);
    friendColumn->addWidget(actions);
    column->addWidget(m_friendSection);

    // Anyone else.
    m_strangerSection = new ContactCard(content);
    m_add = infoAction(S::current()->contact_info_operate_add(), QStringLiteral("friendInfoAdd"),
                       m_strangerSection);
    // The field is typed as a plain QWidget; the cast holds because a ContactCard was assigned to
    // it just above.
    static_cast<ContactCard *>(m_strangerSection)->column()->addWidget(m_add);
    column->addWidget(m_strangerSection);
    column->addStretch(1);
    page->addWidget(contact_page_kit::scrollBody(content, this), 1);

    // The record is looked up at the click and passed on as a shared pointer, not as a copy of its
    // fields.
    connect(m_more, &QPushButton::clicked, this,
            [this] { openPage(new FriendInfoSet(QVariant::fromValue(displayedFriend()))); });
    connect(m_remarkRow, &QPushButton::clicked, this,
            [this] { openPage(new EditFriendRemarks(QVariant::fromValue(displayedFriend()))); });
    connect(m_circleRow, &QPushButton::clicked, this, [this] {
        openPage(
            new FriendCircleHome(displayedFriend()->uid(), S::current()->contact_info_circle_tip(), m_type));
    });
    connect(m_send, &QPushButton::clicked, this, &FriendInfo::openChat);
    connect(m_voice, &QPushButton::clicked, this,
            [this] { startDetached(voiceCall(), "FriendInfo: voice call"); });
    connect(m_add, &QPushButton::clicked, this,
            [this] { startDetached(addFriend(), "FriendInfo: add friend"); });
    // FriendVm outlives the page. Naming the page as receiver makes Qt drop the connection when
    // the page is destroyed.
    connect(&FriendVm::instance(), &FriendVm::changed, this, &FriendInfo::rebuild);

    // Must follow the creation of the widgets, which rebuild() uses without null checks.
    rebuild();
    // What depends on where the page lies runs once it has been placed (pushed pages are parented after
    // construction).
    QTimer::singleShot(0, this, &FriendInfo::initState);
}

FriendInfo::~FriendInfo() = default;

// Empty when the page was opened without a usable record.
QString FriendInfo::argumentUid() const
{
    return m_argumentRecord ? m_argumentRecord->uid() : QString();
}

// Looks in three places in turn: the friend cache by the argument's id, the argument itself, then
// an empty record. The result is therefore not null, and callers dereference it unchecked. A
// reload of the friend list replaces the cached objects, which is why callers ask again instead of
// storing the result.
std::shared_ptr<AuthedInfo> FriendInfo::displayedFriend() const
{
    const QString uid = argumentUid();
    if (!uid.isEmpty()) {
        if (FriendRecord cached = FriendVm::instance().getFriendInfoByUid(uid))
            return cached;
    }
    if (m_argumentRecord)
        return m_argumentRecord;
    // One object serves the pages without a user. It is reset on each call, so nothing written
    // into it earlier shows up again, and nobody should keep data in it.
    static const auto empty = std::make_shared<AuthedInfo>();
    *empty = AuthedInfo();
    return empty;
}

// Runs from the zero timer set in the constructor. The guard makes a second call do nothing;
// otherwise it could set the current friend again and would request the previews twice.
void FriendInfo::initState()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // Outside the desktop pane the shown user is the cache's current friend, as the router left it; the
    // pane shows what the contact page hands it and leaves the current friend alone.
    if (!desktop_workspace::isDesktopDetailContext(this) && m_argumentRecord)
        FriendVm::instance().setCurrentFriend(displayedFriend());
    startDetached(_loadCirclePreviewImages(), "FriendInfo: moments previews");
}

// Brings the page in line with the current record. It can run many times in a page's life, so the
// old badge, mark and layout items are removed before new ones are added.
void FriendInfo::rebuild()
{
    const std::shared_ptr<AuthedInfo> user = displayedFriend();
    // Asked with the argument's id, not the displayed record's. An empty id finds no friend, since
    // readFriendList() skips entries without a user_uid, so a page without a user shows the
    // stranger section.
    m_showsFriend = FriendVm::instance().isFriend(argumentUid());

    // deleteLater() keeps the old widget alive until control is back in the event loop, so code
    // further up the call chain that still uses it is not left with a dangling pointer.
    if (m_nameBadge)
        m_nameBadge->deleteLater();
    if (m_sex)
        m_sex->deleteLater();
    // A new mark is not made on every pass. Without this line, a record that has lost its user_sex
    // would leave the pointer on a deleted widget, and the next rebuild() would use it.
    m_sex = nullptr;
    // A missing and an empty userVip both become level "0", so the badge is given a level in
    // either case.
    QString level = user->userVip.value_or(QString());
    if (level.isEmpty())
        level = QStringLiteral("0");
    // Created without a parent; adding it to m_nameLine makes it a child of the widget that owns
    // the layout.
    m_nameBadge =
        new NameBadge(level, contact_page_kit::displayName(*user), 20, ThemeManager::currentTextColor());
    m_nameBadge->setObjectName(QStringLiteral("friendInfoName"));
    // Keeps the badge from growing beyond its size hint, so that the sex mark follows directly
    // after the name.
    m_nameBadge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Takes out the trailing stretch as well, which would otherwise pile up with each pass.
    // Deleting a layout item does not delete its widget; the widgets were scheduled for deletion
    // above.
    while (QLayoutItem *item = m_nameLine->takeAt(0))
        delete item;
    m_nameLine->addWidget(m_nameBadge);
    const QString sex = user->user_sex.value_or(QString());
    if (!sex.isEmpty()) {
        // "1" gives the man's sign and any other text, say "2", the woman's. An empty value shows
        // no mark.
        m_sex = new InfoSexIcon(sex == QLatin1String("1"), this);
        m_nameLine->addWidget(m_sex, 0, Qt::AlignVCenter);
    }
    m_nameLine->addStretch(1);
    m_account->setText(S::current()->my_account() + QLatin1Char(' ') +
                       user->accountNumber.value_or(QString()));

    // The settings button goes with the friend section, and one of the two sections shows at a
    // time. When the user leaves the friend list, the next changed signal turns this page into the
    // stranger view without reopening it.
    m_more->setVisible(m_showsFriend);
    m_friendSection->setVisible(m_showsFriend);
    m_strangerSection->setVisible(!m_showsFriend);
}

// Replaces the thumbnails with those of m_previewUrls. The layout holds only thumbnails, so here
// widget and item can be deleted together.
void FriendInfo::rebuildPreviews()
{
    auto *layout = static_cast<QHBoxLayout *>(m_previews->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The colour is captured by value because the lambda is called for painting after this method
    // has returned.
    const QColor box = ThemeManager::currentOrFallbackTheme().divider;
    const auto plainBox = [box](QPainter &painter, const QRect &rect) { painter.fillRect(rect, box); };
    for (const QString &url : m_previewUrls) {
        auto *image = new CachedNetworkImage(m_previews);
        image->setObjectName(QStringLiteral("friendInfoPreview"));
        image->setFixedSize(kInfoPreviewSize, kInfoPreviewSize);
        image->setFit(CachedNetworkImage::Fit::cover);
        image->setCornerRadius(kInfoPreviewRadius);
        // Decoding to 84 by 84 pixels for a box of 42 keeps the picture sharp at a device pixel
        // ratio of 2 without holding it at full size.
        image->setDecodeSize(QSize(kInfoPreviewSize * 2, kInfoPreviewSize * 2));
        image->setPlaceholder(plainBox);
        image->setErrorWidget(plainBox);
        image->setUrl(OssImageUtil::convertUrl(url));
        layout->addWidget(image);
    }
    m_previews->setVisible(!m_previewUrls.isEmpty());
}

// Collects the first picture urls from the user's posts. Without a uid nothing is requested and
// previewsLoaded() is not emitted.
QCoro::Task<void> FriendInfo::_loadCirclePreviewImages()
{
    const QString uid = displayedFriend()->uid();
    if (uid.isEmpty())
        co_return;
    QPointer<FriendInfo> self(this);
    const BaseResponse response =
        co_await ApiDynamics::instance().getMyDynamicsList(1, uid, QString(), QStringLiteral("2"));
    // Members may be touched only after this check, as the page can be destroyed during the wait.
    if (!self)
        co_return;
    // A reply that does not read as an array leaves urls empty; the strip is then hidden and
    // previewsLoaded() still fires.
    const auto posts = response.read<Json>();
    QStringList urls;
    if (posts && posts->is_array()) {
        for (const Json &element : *posts) {
            const auto post = DynamicsDetailEntity::fromJson(element);
            if (post && post->fileUrls) {
                for (const QString &url : *post->fileUrls) {
                    if (!url.isEmpty())
                        urls << url;
                    // break leaves only the inner loop, hence the same test again after it. Two
                    // posts with 2 and 4 pictures give 2 + 1 = 3 urls, and then both loops end.
                    if (urls.size() >= kInfoPreviewCount)
                        break;
                }
            }
            if (urls.size() >= kInfoPreviewCount)
                break;
        }
    }
    m_previewUrls = urls;
    rebuildPreviews();
    emit previewsLoaded();
}

// Starts the navigation and returns at once; a result of the opened page is not used.
void FriendInfo::openPage(QWidget *page)
{
    startDetached(RouterManager::navigateTo(this, page), "FriendInfo: open page");
}

void FriendInfo::openChat()
{
    startDetached(openChatTask(), "FriendInfo: open chat");
}

// Offers the conversation to three takers in turn: the desktop navigation, the handler given to
// the constructor, then this page's own navigation. The first that takes it ends the method.
QCoro::Task<void> FriendInfo::openChatTask()
{
    const std::shared_ptr<AuthedInfo> user = displayedFriend();
    const QString uid = user->uid();
    if (m_chatOpening || uid.isEmpty())
        co_return;
    SessionEntity session;
    session.chatType = 0;
    session.id = uid;
    session.nickName = contact_page_kit::displayName(*user);
    session.deleted = false;
    if (DesktopChatNavigation::open(this, session))
        co_return;
    if (m_onOpenChat) {
        m_onOpenChat(session);
        co_return;
    }
    // Raised only when this page navigates by itself, so the two takers above leave the button
    // usable.
    m_chatOpening = true;
    // The profile may still be there when the chat is left, so the flag is lowered once
    // navigateTo() finishes. Clicks before that do nothing.
    if (desktop_workspace::isDesktopDetailContext(this)) {
        QPointer<FriendInfo> self(this);
        co_await RouterManager::navigateTo(this, new Chat(QVariant::fromValue(session)));
        if (self)
            self->m_chatOpening = false;
        co_return;
    }
    if (m_type != 0) {
        // Back to the first page, then the chat from the root once this page is gone.
        if (Navigator *navigator = Navigator::of(this))
            navigator->popUntil([](QWidget *) { return false; });
        // The timer has no context object on purpose: bound to this page, it would be cancelled
        // when the page goes. For the same reason the lambda copies the session and does not touch
        // the page.
        QTimer::singleShot(0, [session] {
            if (Navigator *root = Navigator::root())
                RouterManager::open(root, new Chat(QVariant::fromValue(session)));
        });
        co_return;
    }
    RouterManager::open(this, new Chat(QVariant::fromValue(session)), true);
}

// The youth mode check comes first, then the camera and microphone permission, and only then the
// choice of call. A refusal by the first ends it before permissions are requested.
QCoro::Task<void> FriendInfo::voiceCall()
{
    QPointer<FriendInfo> self(this);
    const bool allowed =
        co_await YouthModeService::instance().allowFeature(this, S::current()->youth_feature_call());
    if (!allowed || !self)
        co_return;
    // Read after the wait, so a remark changed meanwhile is the name used. The callback below gets
    // copies and tests the page again, because it may run later still.
    const std::shared_ptr<AuthedInfo> user = displayedFriend();
    const QString uid = user->uid();
    const QString name = contact_page_kit::displayName(*user);
    co_await PermissionApplyUtils::cameraAndMic(this, [self, uid, name] {
        if (self)
            CallUtils::showSelect(self, uid, name);
    });
}

// Asks the service first and opens the confirmation only on success.
QCoro::Task<void> FriendInfo::addFriend()
{
    QPointer<FriendInfo> self(this);
    // The shared pointer keeps the record alive during the wait, even if a reload drops it from
    // the cache. The confirmation page gets a copy of the record, unlike the settings and remark
    // pages, which get the shared one.
    const std::shared_ptr<AuthedInfo> user = displayedFriend();
    const BaseResponse response = co_await ApiContact::instance().friendCount(user->uid(), m_type);
    if (!response.isSuccess() || !self)
        co_return;
    openPage(new AddFriendConfirm(QVariant::fromValue(*user)));
}
