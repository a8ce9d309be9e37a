/*
 * Shows one circle's management menu to the people who run it and carries out the change of the
 * circle's picture. The constructor builds a header and two cards of rows, fills them with
 * defaults through showRecord(), then starts load(), which stores the service's answer in m_record
 * and calls showRecord() again. The second card is visible only while isLeader() holds. Page rows
 * build their page on the click and hand it to open(); the picture row goes through a sheet and a
 * storage permission to changeAvatar(), which announces the new picture on the event bus.
 */
#include "app/views/circle/circle_leader_admin_view.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/api/api_chat.h"
#include "app/components/choice_sheet.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_workspace.h"
#include "app/event/circle_avatar_update_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/chat/widget/cropped_picture.h"
#include "app/views/circle/circle_leader_add_group_view.h"
#include "app/views/circle/circle_leader_admin_people_view.h"
#include "app/views/circle/circle_leader_admin_post_view.h"
#include "app/views/circle/circle_leader_admin_set_little_view.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/uzone/api_circle.h"
#include "l10n/s.h"

namespace circle_leader_admin_view {

constexpr int kAdminAvatar = 56;

// The role label is made without text: showRecord() writes the role into it on each pass, first
// from the defaults and then from the loaded record.
QLabel *adminBadge(QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setObjectName(QStringLiteral("adminRoleBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setContentsMargins(6, 1, 6, 1);
    badge->setStyleSheet(QStringLiteral("QLabel{color:white;background:%1;border-radius:4px;font-size:11px;}")
                             .arg(theme_constants::accentColor.name()));
    return badge;
}

constexpr int kAdminIcon = 20;

// The line icon of a row, drawn in the accent colour on a 20-point square; `name` is the row's name.
QPixmap adminIcon(const QString &name, qreal dpr)
{
    // The pixmap is sized in device pixels and then told its ratio, so the painter keeps working
    // in the 20-point square. At a ratio of 1.5 it holds 30 by 30 pixels while (10, 10) is still
    // its centre. Without the ratio the drawing would cover only the top left part of the larger
    // pixmap.
    QPixmap pixmap(QSize(kAdminIcon, kAdminIcon) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap starts with undefined pixels, so the transparent fill has to come before any
    // drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme_constants::accentColor, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF box(2, 2, 16, 16);
    // Draws `count` text lines from x = 6, the last one shorter. With lines(6.5, 3, 3.5) they lie
    // at y = 6.5, 10 and 13.5; the first two end at x = 14 and the third at 11.
    const auto lines = [&](qreal top, int count, qreal step) {
        for (int i = 0; i < count; ++i)
            p.drawLine(QPointF(6, top + i * step), QPointF(i + 1 == count ? 11 : 14, top + i * step));
    };
    // The name selects the drawing by exact match, and a name without a branch of its own ends in
    // the last one. The row "adminGroups" relies on that, so a new row needs its own branch here
    // or it shows the speech bubbles.
    if (name == QLatin1String("adminPosts")) {
        // A page with its lines.
        p.drawRoundedRect(box.adjusted(1, 0, -1, 0), 2, 2);
        lines(6.5, 3, 3.5);
    } else if (name == QLatin1String("adminPeople")) {
        // Two heads and shoulders.
        p.drawEllipse(QPointF(8, 7), 2.8, 2.8);
        // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock. From 0
        // over 180 * 16 gives the upper half of the ellipse, the shoulders; the loudspeaker's wave
        // starts at -60 * 16 and spans 120 * 16, so it bulges to the right.
        p.drawArc(QRectF(3, 11, 10, 8), 0, 180 * 16);
        p.drawEllipse(QPointF(14, 6.5), 2.2, 2.2);
        p.drawArc(QRectF(11.5, 10, 6.5, 6), 0, 180 * 16);
    } else if (name == QLatin1String("adminProfile") || name == QLatin1String("adminIntroduce") ||
               name == QLatin1String("adminDescription")) {
        // A card of text: short for the profile, longer for the introduction and the description.
        p.drawRoundedRect(box.adjusted(0, 1, 0, -1), 2, 2);
        // The three text cards differ only in these numbers: the profile has lines at 7 and 10,
        // the introduction at 7, 10 and 13, and the description, set tighter, at 7, 9.5 and 12.
        lines(7, name == QLatin1String("adminProfile") ? 2 : 3,
              name == QLatin1String("adminDescription") ? 2.5 : 3);
    } else if (name == QLatin1String("adminAvatar")) {
        // A framed head.
        p.drawRoundedRect(box, 3, 3);
        p.drawEllipse(QPointF(10, 8.5), 2.6, 2.6);
        p.drawArc(QRectF(5, 12.5, 10, 8), 30 * 16, 120 * 16);
    } else if (name == QLatin1String("adminNotice")) {
        // A loudspeaker.
        p.drawPolygon(QPolygonF(
            {QPointF(3, 8), QPointF(7, 8), QPointF(13, 4), QPointF(13, 16), QPointF(7, 12), QPointF(3, 12)}));
        p.drawArc(QRectF(12, 7, 5, 6), -60 * 16, 120 * 16);
    } else if (name == QLatin1String("adminSubLeaders")) {
        // A crown.
        p.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(3, 6), QPointF(7, 10), QPointF(10, 4),
                                 QPointF(13, 10), QPointF(17, 6), QPointF(17, 15)}));
    } else {
        // Two speech bubbles: the linked groups.
        p.drawRoundedRect(QRectF(2, 3, 11, 8), 3, 3);
        p.drawRoundedRect(QRectF(7, 9, 11, 8), 3, 3);
    }
    return pixmap;
}

// A row of a card with its icon; its title keeps the theme's text colour under the row's own style sheet.
QPushButton *adminRow(const QString &title, const QString &name, QWidget *card)
{
    QPushButton *row = contact_page_kit::chevronRow(title, name, card);
    // Only the labels the row kit made exist at this point; the icon's label is added later and is
    // not restyled. The chevron is skipped so that it keeps its own colour.
    for (QLabel *label : row->findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("chevron"))
            label->setStyleSheet(QStringLiteral("color:%1;").arg(ThemeManager::currentTextColor().name()));
    }
    if (auto *layout = qobject_cast<QHBoxLayout *>(row->layout())) {
        auto *icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("rowIcon"));
        // The icon lies on top of the button, so it has to let mouse events through; otherwise a
        // press on the icon would not reach the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setPixmap(adminIcon(name, card->devicePixelRatioF()));
        // Index 0 puts the icon ahead of what the row already holds, and the gap then goes in at
        // index 1, right behind the icon. The two calls depend on that order.
        layout->insertWidget(0, icon);
        layout->insertSpacing(1, 6);
    }
    return row;
}

} // namespace circle_leader_admin_view

using namespace circle_leader_admin_view;

// Builds the whole page before any data is there. The labels, the avatar slot and the leader card
// must exist before showRecord() runs at the end, because it writes to them without checking.
CircleLeaderAdminView::CircleLeaderAdminView(std::int64_t circleId, QWidget *parent)
    : QWidget(parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(pal);
    using namespace contact_page_kit;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FNavBar(S::current()->circle_leader_title(), this));

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto *header = new ContactCard(content);
    auto *headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(12);
    // Stays empty here. showRecord() puts the picture in and replaces it on each pass, and this
    // separate layout keeps its place to the left of the texts.
    m_avatarSlot = new QHBoxLayout();
    headerRow->addLayout(m_avatarSlot);
    auto *texts = new QVBoxLayout();
    auto *nameRow = new QHBoxLayout();
    m_nickname = text(QString(), 16, header);
    m_nickname->setObjectName(QStringLiteral("adminNickname"));
    nameRow->addWidget(m_nickname);
    m_badge = adminBadge(header);
    nameRow->addWidget(m_badge);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    m_manageTime = text(QString(), 13, header, kGrey);
    m_manageTime->setObjectName(QStringLiteral("adminManageTime"));
    texts->addWidget(m_manageTime);
    headerRow->addLayout(texts, 1);
    header->column()->addLayout(headerRow);
    column->addWidget(header);

    auto *menu = new ContactCard(content);
    // Adds a row that opens a page, with a divider first unless the card is still empty, so no
    // line appears above a card's first row. `page` is a factory, not a widget: it runs on each
    // click, so every visit gets a new page.
    const auto addRow = [this](ContactCard *card, const QString &title, const QString &name,
                               std::function<QWidget *()> page) {
        if (card->column()->count() > 0)
            card->column()->addWidget(divider(card));
        QPushButton *row = adminRow(title, name, card);
        card->column()->addWidget(row);
        connect(row, &QPushButton::clicked, this, [this, page] { open(page()); });
        return row;
    };
    // The page factories capture this copy of the id by value and need nothing else from the hub.
    const std::int64_t id = m_circleId;
    addRow(menu, S::current()->circle_leader_tip_4(), QStringLiteral("adminPosts"),
           [id] { return new CircleLeaderAdminPostView(id); });
    addRow(menu, S::current()->circle_leader_tip_5(), QStringLiteral("adminPeople"),
           [id] { return new CircleLeaderAdminPeopleView(id); });
    addRow(menu, S::current()->circle_admin_profile(), QStringLiteral("adminProfile"),
           [id] { return new CircleLeaderAdminEditView(id, EditType::profile); });
    addRow(menu, S::current()->circle_admin_introduce(), QStringLiteral("adminIntroduce"),
           [id] { return new CircleLeaderAdminEditView(id, EditType::introduce); });
    addRow(menu, S::current()->edit_friend_desc(), QStringLiteral("adminDescription"),
           [id] { return new CircleLeaderAdminEditView(id, EditType::description); });
    column->addWidget(menu);

    m_leaderCard = new ContactCard(content);
    m_leaderCard->setObjectName(QStringLiteral("adminLeaderCard"));
    // This row is added by hand because its click opens a sheet instead of a page. As the card is
    // no longer empty afterwards, the next addRow() puts its divider below it.
    QPushButton *avatarRow =
        adminRow(S::current()->circle_leader_tip_6(), QStringLiteral("adminAvatar"), m_leaderCard);
    m_leaderCard->column()->addWidget(avatarRow);
    connect(avatarRow, &QPushButton::clicked, this, &CircleLeaderAdminView::openAvatarSheet);
    addRow(m_leaderCard, S::current()->circle_leader_tip_7(), QStringLiteral("adminNotice"),
           [id] { return new CircleLeaderAdminNoticeView(QString(), id); });
    addRow(m_leaderCard, S::current()->circle_leader_tip_8(), QStringLiteral("adminSubLeaders"),
           [id] { return new CircleLeaderAdminSetLittleView(id); });
    addRow(m_leaderCard, S::current()->dynamics_edit_add_group_chat(), QStringLiteral("adminGroups"),
           [id] { return new CircleLeaderAddGroupView(id, true); });
    // Hidden until showRecord() decides by isLeader(), which it does once from the defaults just
    // below and again after the load.
    m_leaderCard->hide();
    column->addWidget(m_leaderCard);
    column->addStretch(1);
    layout->addWidget(scrollBody(content, this), 1);

    // The first pass shows the page with an empty nickname and no day count, so it has a full
    // layout while the request is still running.
    showRecord();
    startDetached(load(), "circle admin record");
}

CircleLeaderAdminView::~CircleLeaderAdminView() = default;

// Reads the hub's record once. The page can be destroyed while the request runs, so `self` is
// checked before any member is touched again. A failed answer leaves m_record as it was.
QCoro::Task<void> CircleLeaderAdminView::load()
{
    QPointer<CircleLeaderAdminView> self(this);
    auto loading = ApiCircle::instance().getCircleMasterInfo(m_circleId);
    const BaseResponse response = co_await std::move(loading);
    if (!self)
        co_return;
    // A record of the wrong shape reads as no load at all: the header keeps its defaults.
    if (response.isSuccess())
        m_record = CircleLeaderAdminEntity::fromJson(response.data);
    // Set after a failure too, and loaded() is emitted in both cases: the signal tells that the
    // attempt has ended, not that a record arrived. m_record tells whether there is one.
    m_loadFinished = true;
    showRecord();
    emit loaded();
}

// Writes m_record, or the defaults when there is none, into the header and can be repeated at
// will. The picture is looked up by the user's id, so it is the person's and not the circle's;
// changeAvatar() does not alter it.
void CircleLeaderAdminView::showRecord()
{
    const QString uid = m_record && m_record->userId ? QString::number(*m_record->userId) : QString();
    // The image is replaced as a whole for the new uid. deleteLater() leaves the old one alive
    // until control returns to the event loop, and its layout item goes with it.
    if (m_avatar)
        m_avatar->deleteLater();
    m_avatar = new HttpHeaderNetWorkImage(uid, kAdminAvatar, kAdminAvatar, {}, m_nickname->parentWidget());
    m_avatar->setObjectName(QStringLiteral("adminAvatarImage"));
    m_avatar->setProperty("uid", uid);
    m_avatarSlot->addWidget(m_avatar);
    m_nickname->setText(m_record ? m_record->nickname.value_or(QString()) : QString());
    m_badge->setText(isLeader() ? S::current()->circle_leader_tip_1() : S::current()->circle_leader_tip_2());
    // An absent record and a record without a manage time both give an empty text, which is then
    // placed in the translated sentence.
    const QString days =
        m_record && m_record->manageTime ? QString::number(*m_record->manageTime) : QString();
    m_manageTime->setText(S::current()->circle_leader_tip_3(days));
    m_leaderCard->setVisible(isLeader());
}

void CircleLeaderAdminView::open(QWidget *page)
{
    // The hub shows what it read once; it does not reload when a page closes.
    startDetached(RouterManager::navigateTo(this, page), "circle admin page");
}

// Offers the sources for a new circle picture. Both picking rows share one action, which asks for
// the storage permission and starts changeAvatar() from the permission's callback.
void CircleLeaderAdminView::openAvatarSheet()
{
    QPointer<CircleLeaderAdminView> self(this);
    auto *sheet = new ChoiceSheet();
    sheet->setObjectName(QStringLiteral("adminAvatarSheet"));
    // The desktop has no camera picker: both rows pick a picture file.
    const auto pick = [self] {
        // The hub is checked twice, here and in the callback, because it can be closed while the
        // sheet is open and again while the permission question is.
        if (self)
            startDetached(PermissionApplyUtils::storage(self,
                                                        [self] {
                                                            if (self)
                                                                startDetached(self->changeAvatar(),
                                                                              "circle avatar change");
                                                        }),
                          "circle avatar permission");
    };
    sheet->addRow(S::current()->my_info_edit_head_camera(), QStringLiteral("adminAvatarCamera"), pick);
    sheet->addDivider();
    sheet->addRow(S::current()->my_info_edit_head_album(), QStringLiteral("adminAvatarAlbum"), pick);
    sheet->addDivider(8);
    sheet->addRow(
        S::current()->cancel(), QStringLiteral("adminAvatarCancel"), [] {}, true);
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showBottomSheet(this, sheet, options), "circle avatar sheet");
}

// Runs in steps, each needing the one before: pick and crop a file, upload it, set the returned
// address on the circle, then announce it. A step that yields nothing usable ends the change
// without an event or a success toast. After the picking, only locals are used.
QCoro::Task<void> CircleLeaderAdminView::changeAvatar()
{
    // The change goes on when the hub closes meanwhile: it keeps its own copy of the circle.
    const std::int64_t id = m_circleId;
    auto picking = cropped_picture::pickAndCrop(this);
    const QString path = co_await std::move(picking);
    if (path.isEmpty())
        co_return;
    std::vector<HttpFormFile> files;
    files.push_back(HttpFormFile{path, QFileInfo(path).fileName(), {}, "image/jpeg"});
    auto uploading = ApiChat::instance().uploadChatFiles(std::move(files));
    const BaseResponse uploaded = co_await std::move(uploading);
    // The picked file is removed as soon as the upload has ended, whether it succeeded or not, so
    // the early returns below leave no file behind.
    QFile::remove(path);
    // The upload is expected to answer with an array whose first item is the address as a string.
    // Anything else, such as an empty array or an object, gives an empty text, and the circle is
    // not updated.
    const QString url = uploaded.isSuccess() && uploaded.data.is_array() && !uploaded.data.empty() &&
                                uploaded.data.at(0).is_string()
                            ? QString::fromStdString(uploaded.data.at(0).get<std::string>())
                            : QString();
    if (url.isEmpty())
        co_return;
    auto updating = ApiCircle::instance().updateCircleAvatar(id, url);
    const BaseResponse updated = co_await std::move(updating);
    if (!updated.isSuccess())
        co_return;
    // Fired only once the service has accepted the new address. CircleSortHome listens for it and
    // changes its header when the circle's id matches, without another request.
    app_main::eventBus().fire(CircleAvatarUpdateEvent{id, url});
    IMToast::showDetached(S::current()->contact_group_operate_success());
}
