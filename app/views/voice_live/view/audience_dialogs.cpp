/*
 * Shows the people in a live room and lets a user act on them, through a paged audience list, a
 * sheet about one person and a mute or kick menu for a chat line. The list's delegate lays out
 * named regions in each row, and a click comes back with that name, which decides the action. The
 * person sheet appears with blanks and fills in when the profile arrives. Kicks, bans and seat
 * changes go to the controller as detached tasks, while the moderation menu receives its actions
 * as functions and so knows nothing of the controller itself.
 */
#include "app/views/voice_live/view/audience_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/components/bottom_picker_sheet.h"
#include "app/components/choice_sheet.h"
#include "app/components/confirm_dialog.h"
#include "app/components/elided_label.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/list/sheet_list.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "app/utils/utils.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/entity/audience_list_entity.h"
#include "app/views/voice_live/view/live_chat_list.h"
#include "app/views/voice_live/view/live_picture.h"
#include "app/views/voice_live/view/report_yl_view.h"
#include "app/views/voice_live/view/seat_dialogs.h"
#include "l10n/s.h"

namespace voice_live {

namespace audience_dialogs {

QLabel *whiteLabel(const QString &text, int size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Nicknames pass through here; plain text makes a name with tags in it appear literally
    // instead of being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:white;font-size:%1px;background:transparent;").arg(size));
    return label;
}

// Gives an empty id without a controller or room info, and fetchAudience() then leaves the owner
// in the list.
QString ownerOf(const LiveController *c)
{
    return c && c->roomInfo() ? personIdOf(c->roomInfo()->userId) : QString();
}

// Loads one page of the audience without the room's owner. The strings are taken by value because
// the coroutine's frame must own them across the await; references could dangle by the time the
// owner is filtered out.
QCoro::Task<ListPage<AudienceDetailEntity>> fetchAudience(QString roomNo, QString roomCode, QString ownerId,
                                                          int page)
{
    auto asking = ApiVoiceLive::instance().getLiveRoomUserCount(roomNo, roomCode, page);
    const BaseResponse reply = co_await std::move(asking);
    // A refused request carries the service's status and message into the failed page, with 0
    // where there is no status.
    if (!reply.isSuccess())
        co_return ListPage<AudienceDetailEntity>::failed(int(reply.status.value_or(0)), reply.getMsg());
    const ApiResult<AudienceListEntity> data = reply.read<AudienceListEntity>(ReadMode::strict, Decrypt::no);
    if (!data)
        co_return ListPage<AudienceDetailEntity>::failed(0, data.detail);
    // A reply without a list counts as an empty page, not as a failure.
    std::vector<AudienceDetailEntity> rows = data->lists.value_or(std::vector<AudienceDetailEntity>{});
    // More may follow when the service sent a full page, the owner's entry included.
    const int received = int(rows.size());
    if (!ownerId.isEmpty()) {
        const auto owner = std::find_if(rows.begin(), rows.end(), [&](const AudienceDetailEntity &person) {
            return person.userId == ownerId;
        });
        if (owner != rows.end())
            rows.erase(owner);
    }
    co_return ListPage<AudienceDetailEntity>::of(std::move(rows), received);
}

// One grey line, cut with an ellipsis when it does not fit.
QLabel *greyLine(QWidget *parent)
{
    auto *label = new ElidedLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // An explicit minimum replaces the one from the size hint, so a layout may squeeze the line
    // narrower than its text.
    label->setMinimumWidth(1);
    label->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;background:transparent;"));
    return label;
}

// The name is also the style selector, so the black stays on the sheet and its children keep their
// own backgrounds.
void makeBlack(QWidget *sheet, const QString &name)
{
    sheet->setObjectName(name);
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#%1{background:black;}").arg(name));
}

} // namespace audience_dialogs

// Maps the text "null" to an empty id and passes other ids through, so callers have only one form
// of "nobody" to test for.
QString personIdOf(const QString &userId)
{
    return userId == QStringLiteral("null") ? QString() : userId;
}

// ---- Sex and age ----

SexAgeWidget::SexAgeWidget(const QString &userSex, const QString &age, QWidget *parent) : QWidget(parent)
{
    // Values other than "1" and "0" take the third picture, among them the empty text shown before
    // a profile has arrived.
    m_picture = userSex == QStringLiteral("1")   ? QStringLiteral("icon_nan_1")
                : userSex == QStringLiteral("0") ? QStringLiteral("icon_nv_1")
                                                 : QStringLiteral("icon_moren_1");
    if (!Utils::isEmpty(age))
        m_text = QStringLiteral("      ") + age;
    setFixedSize(kWidth, kHeight);
}

void SexAgeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // Clips the picture to a pill: the corner radius is half the height, which makes both ends
    // half circles.
    painter.setClipPath(pill);
    QSvgRenderer(livePicturePath(m_picture)).render(&painter, QRectF(rect()));
    if (m_text.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// ---- Audience list ----

AudienceRowModel::AudienceRowModel(QString roomNo, QString roomCode, QString ownerId, QObject *parent)
    : PagedRecordModel(
          [roomNo, roomCode, ownerId](int page, int) {
              // The lambda holds its own copies of the ids, so fetching needs nothing from the
              // dialog. Its second argument is ignored, and only the page number reaches the
              // service.
              return audience_dialogs::fetchAudience(roomNo, roomCode, ownerId, page);
          },
          parent)
{
}

void AudienceRowModel::removeUser(const QString &userId)
{
    // A user who is not among the loaded rows gives a negative row, and nothing is removed.
    const int row = findRow([&](const AudienceDetailEntity &person) { return person.userId == userId; });
    if (row >= 0)
        removeAt(row);
}

AudienceRowDelegate::AudienceRowDelegate(int mode, QAbstractItemView *view)
    : RowDelegate(view), m_mode(mode), m_avatars(new RowAvatarCache(2 * kAvatar, this))
{
    setUniformRowHeight(kRowHeight);
    // The view may be destroyed before a picture finishes loading, so the handler tests it. It is
    // not told which row the picture belongs to and therefore repaints the whole viewport.
    const QPointer<QAbstractItemView> target(view);
    connect(m_avatars, &RowAvatarCache::loaded, this, [target] {
        if (target)
            target->viewport()->update();
    });
}

// Places the row's named regions, which paintRow() reads back and tapRow() receives on a click, so
// a renamed region must change in all three. An index without a record gives an empty layout.
RowLayout AudienceRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const AudienceDetailEntity *person = AudienceRowModel::recordAt(index);
    if (!person)
        return l;
    const QRect r = option.rect;
    // The text must end short of the button. In a row 375 wide starting at 0, right() is 374; in
    // invite mode the text's right limit is 374 - 25 - 56 = 293 and the button starts at 374 - 15
    // - 56 = 303, a gap of 10. Plain mode has no button, and its limit is 359.
    const int buttonWidth = m_mode == DialogAudienceListView::management ? 76 : 56;
    const int textRight =
        m_mode == DialogAudienceListView::plain ? r.right() - 15 : r.right() - 25 - buttonWidth;
    // The avatar region's text is the user id, not a caption: paintRow() passes it to the avatar
    // cache to find the picture.
    l.add(QStringLiteral("avatar"), QRect(r.left() + 15, r.center().y() - kAvatar / 2, kAvatar, kAvatar),
          personIdOf(person->userId));
    const int textLeft = r.left() + 15 + kAvatar + 10;
    l.add(QStringLiteral("name"), QRect(textLeft, r.top() + 10, textRight - textLeft, 20),
          person->nickname.value_or(QString()));
    l.add(QStringLiteral("account"), QRect(textLeft, r.top() + 32, textRight - textLeft, 18),
          QStringLiteral("ID:") + person->accountNumber.value_or(QString()));
    const QRect button(r.right() - 15 - buttonWidth, r.center().y() - 13, buttonWidth, 26);
    if (m_mode == DialogAudienceListView::invite)
        l.add(QStringLiteral("button:invite"), button, S::current()->live_mic_set_tip_4());
    else if (m_mode == DialogAudienceListView::management)
        l.add(QStringLiteral("button:kick"), button, S::current()->live_audience_tip_1());
    return l;
}

void AudienceRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &, const QModelIndex &,
                                   const RowLayout &l) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect avatar = l.rect(QStringLiteral("avatar"));
    QPainterPath circle;
    circle.addEllipse(QRectF(avatar));
    // A second save inside the first, so that the circular clip ends with the avatar and does not
    // cut off the name and account.
    painter->save();
    painter->setClipPath(circle);
    m_avatars->paintUser(*painter, avatar, l.text(QStringLiteral("avatar")));
    painter->restore();

    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(Qt::white);
    const QRect name = l.rect(QStringLiteral("name"));
    painter->drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(l.text(QStringLiteral("name")), Qt::ElideRight, name.width()));
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(QColor(0x99, 0x99, 0x99));
    const QRect account = l.rect(QStringLiteral("account"));
    painter->drawText(account, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(l.text(QStringLiteral("account")), Qt::ElideRight,
                                                        account.width()));
    // layoutRow() adds at most one of these two, depending on the mode, and the absent one is
    // skipped.
    for (const QString &region : {QStringLiteral("button:invite"), QStringLiteral("button:kick")}) {
        if (!l.contains(region))
            continue;
        const QRect button = l.rect(region);
        const QColor ink =
            region == QStringLiteral("button:kick") ? QColor(0xFF, 0x4D, 0x4F) : QColor(0x00, 0x63, 0xFF);
        painter->setPen(QPen(ink, 1));
        painter->setBrush(Qt::NoBrush);
        // The half pixel inset keeps the one pixel outline inside the button's rectangle; a radius
        // of 13 on a height of 26 makes the ends round.
        painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        painter->drawText(button, Qt::AlignCenter, l.text(region));
    }
    painter->restore();
}

DialogAudienceListView::DialogAudienceListView(LiveController *controller, int mode,
                                               std::function<void(const QString &)> inviteAction,
                                               QWidget *parent)
    : QWidget(parent), m_controller(controller), m_mode(mode), m_inviteAction(std::move(inviteAction))
{
    audience_dialogs::makeBlack(this, QStringLiteral("dialogAudienceListView"));
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    QLabel *title = audience_dialogs::whiteLabel(S::current()->live_audience_title(), 16, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    // Room number, room code and owner are read once here and copied into the model, so an open
    // list keeps asking about the same room.
    const QString roomNo = controller ? controller->currentRoomNo() : QString();
    const QString roomCode = controller ? controller->currentRoomCode() : QString();
    m_model = new AudienceRowModel(roomNo, roomCode, audience_dialogs::ownerOf(controller), this);
    m_list = new RefreshListView(this);
    m_delegate = new AudienceRowDelegate(mode, m_list);
    sheet_list::setUp(m_list, QStringLiteral("audienceList"), m_delegate, m_model);
    column->addWidget(m_list, 1);
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) { tapRow(index.row(), region); });
    // Comes last because the first page needs the model and delegate already attached.
    m_list->startRefresh();
}

void DialogAudienceListView::tapRow(int row, const QString &region)
{
    // The row comes from a click and is checked against the current size before at() is used;
    // kick() relies on this check and makes none of its own.
    if (row < 0 || row >= m_model->size())
        return;
    const QString userId = personIdOf(m_model->at(row).userId);
    // An avatar opens the person's page in all modes, while a button also needs its own mode.
    // Clicks on the name or account match no branch and do nothing.
    if (region == QStringLiteral("avatar")) {
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, userId), "DialogAudienceListView.info");
    } else if (region == QStringLiteral("button:invite") && m_mode == invite) {
        if (m_inviteAction)
            m_inviteAction(userId);
    } else if (region == QStringLiteral("button:kick") && m_mode == management) {
        kick(row);
    }
}

void DialogAudienceListView::kick(int row)
{
    LiveController *c = m_controller;
    if (!c)
        return;
    // Read before removeAt() below, after which the same index would mean the next person.
    const QString userId = personIdOf(m_model->at(row).userId);
    if (userId == c->myUserId()) {
        c->showToast(S::current()->voice_live_not_self());
        return;
    }
    // Gone from the list at once; a refusal brings it back at the next refresh.
    startDetached(c->kickUser(userId), "LiveController.kickUser");
    m_model->removeAt(row);
}

// ---- Person sheet ----

DialogRoomPeopleAdminView::DialogRoomPeopleAdminView(LiveController *controller, QString userId,
                                                     QString nickname, QString micId,
                                                     std::optional<MicInformation> seat, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_userId(std::move(userId)), m_micId(std::move(micId))
{
    setObjectName(QStringLiteral("dialogRoomPeopleAdminView"));
    // paintEvent() fills only the part below kAvatarRise; this attribute lets the strip beside the
    // raised avatar show what lies behind the sheet.
    setAttribute(Qt::WA_TranslucentBackground);
    const QString me = controller ? controller->myUserId() : QString();
    // An empty id is never taken as one's own, even when the controller is missing and `me` is
    // empty as well.
    const bool mine = !m_userId.isEmpty() && m_userId == me;

    auto *column = new QVBoxLayout(this);
    // The top margin reserves room for the avatar, which is outside the layout and is placed by
    // resizeEvent().
    column->setContentsMargins(16, kAvatar + 10, 16, 24);
    column->setSpacing(8);
    m_nickname = audience_dialogs::whiteLabel(nickname, 16, this);
    m_nickname->setAlignment(Qt::AlignCenter);
    column->addWidget(m_nickname);

    m_badgeRow = new QWidget(this);
    auto *badges = new QHBoxLayout(m_badgeRow);
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(6);
    // The two stretches centre the badges. showProfile() inserts the sex and age badge at index 1,
    // right after this first stretch, so the order here matters.
    badges->addStretch(1);
    m_account = audience_dialogs::greyLine(m_badgeRow);
    badges->addWidget(m_account);
    badges->addStretch(1);
    column->addWidget(m_badgeRow);
    m_signature = audience_dialogs::greyLine(this);
    column->addWidget(m_signature, 0, Qt::AlignHCenter);

    // Offered only on one's own sheet, and only to someone who is not an admin.
    if (mine && controller && !controller->isAdmin()) {
        m_leaveSeat = new QPushButton(S::current()->live_room_screen_admin_tip_4(), this);
        m_leaveSeat->setCursor(Qt::PointingHandCursor);
        m_leaveSeat->setStyleSheet(QStringLiteral(
            "QPushButton{background:#0063FF;color:white;border:none;border-radius:18px;min-height:36px;"
            "padding:0 24px;}"));
        column->addWidget(m_leaveSeat, 0, Qt::AlignHCenter);
        connect(m_leaveSeat, &QPushButton::clicked, this, &DialogRoomPeopleAdminView::tapLeaveSeat);
    }
    // Seat controls are for managers and are left out for seat "0". When the caller has no seat
    // record, or one without an id, the id given to this sheet is filled in so that the controls
    // know their seat.
    if (controller && controller->isManagerMe() && m_micId != QStringLiteral("0")) {
        MicInformation record = seat.value_or(MicInformation{});
        if (!record.micId)
            record.micId = m_micId;
        m_seatControls = new DialogMicSetView(record, controller, true, this);
        column->addWidget(m_seatControls);
        connect(m_seatControls, &DialogMicSetView::closeRequested, this, &DialogRoomPeopleAdminView::close);
    }

    m_avatar = new HttpHeaderNetWorkImage(m_userId, kAvatar, kAvatar, {}, this);
    m_avatar->setFixedSize(kAvatar, kAvatar);
    m_avatar->setMask(QRegion(0, 0, kAvatar, kAvatar, QRegion::Ellipse));
    onTap(m_avatar, [this] { tapAvatar(); });
    if (!mine) {
        m_report = new QPushButton(S::current()->contact_report(), this);
        m_report->setObjectName(QStringLiteral("peopleReport"));
        m_report->setCursor(Qt::PointingHandCursor);
        m_report->setStyleSheet(
            QStringLiteral("QPushButton{background:transparent;color:#999999;border:none;font-size:13px;}"));
        // The button is in no layout, so it must get its size here; resizeEvent() uses its width
        // to place it at the right edge.
        m_report->adjustSize();
        connect(m_report, &QPushButton::clicked, this, &DialogRoomPeopleAdminView::tapReport);
    }
    // Draws the sheet with empty values first, so that it is complete while the profile is still
    // being fetched.
    showProfile();
    startDetached(load(), "DialogRoomPeopleAdminView.load");
}

// Caps the height at eight tenths of the parent's: under a parent 800 high the sheet asks for at
// most 640. Without a parent the layout's own height stands.
QSize DialogRoomPeopleAdminView::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (const QWidget *host = parentWidget())
        hint.setHeight(std::min(hint.height(), host->height() * 8 / 10));
    return hint;
}

void DialogRoomPeopleAdminView::paintEvent(QPaintEvent *)
{
    // Above the sheet's edge only the avatar shows.
    QPainter(this).fillRect(rect().adjusted(0, kAvatarRise, 0, 0), Qt::black);
}

void DialogRoomPeopleAdminView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centres the avatar at the top edge. The raise() calls keep the avatar and the report button
    // above the widgets that the layout places.
    m_avatar->move((width() - kAvatar) / 2, 0);
    m_avatar->raise();
    if (m_report) {
        m_report->move(width() - m_report->width() - 16, kAvatarRise + 10);
        m_report->raise();
    }
}

QCoro::Task<void> DialogRoomPeopleAdminView::load()
{
    const QPointer<DialogRoomPeopleAdminView> self(this);
    auto asking = ApiVoiceLive::instance().getLiveRoomInfo(m_userId);
    const BaseResponse reply = co_await std::move(asking);
    // The pointer is tested first, because the sheet may have been closed during the await. A
    // refused or unreadable reply ends here or just below and leaves the sheet with what it
    // already shows.
    if (!self || !reply.isSuccess())
        co_return;
    const ApiResult<LivePeopleInfoEntity> profile =
        reply.read<LivePeopleInfoEntity>(ReadMode::strict, Decrypt::no);
    if (!profile)
        co_return;
    m_profile = *profile;
    showProfile();
}

// Runs once from the constructor without a profile and again when load() has one; missing values
// become empty texts, so the account then reads just "ID:".
void DialogRoomPeopleAdminView::showProfile()
{
    const QString sex = m_profile ? m_profile->userSex : QString();
    const QString age = m_profile ? m_profile->age : QString();
    // The badge takes its values only in its constructor, so it is replaced, not updated. Deleting
    // a widget also takes it out of its layout, which frees index 1 for the new one.
    delete m_sexAge;
    m_sexAge = new SexAgeWidget(sex, age, m_badgeRow);
    static_cast<QHBoxLayout *>(m_badgeRow->layout())->insertWidget(1, m_sexAge);
    const QString account = m_profile ? m_profile->accountNumber.value_or(QString()) : QString();
    const QString signature = m_profile ? m_profile->whatSUp.value_or(QString()) : QString();
    m_account->setText(QStringLiteral("ID:") + account);
    m_signature->setText(signature);
}

// Removes this sheet's own route instead of popping the top one, so a page lying above it is not
// closed by mistake. Without a navigator nothing happens.
void DialogRoomPeopleAdminView::close()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

void DialogRoomPeopleAdminView::tapAvatar()
{
    // The page opens over the room screen, which keeps running under it.
    Navigator *navigator = Navigator::maybeOf(this);
    // The navigator and the id are both fetched before close(), while the sheet still has its
    // route.
    const QString userId = m_userId;
    close();
    // Asked only after close(), so that the closing sheet is not chosen as the context for the new
    // page. The controller's screen is the fallback, and without either no page opens.
    QWidget *context = navigator ? navigator->topWidget() : nullptr;
    if (!context)
        context = m_controller ? m_controller->screen() : nullptr;
    if (context)
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(context, userId),
                      "DialogRoomPeopleAdminView.info");
}

void DialogRoomPeopleAdminView::tapLeaveSeat()
{
    // The request is started and not awaited, so the sheet closes whatever its outcome; without a
    // controller it only closes.
    if (LiveController *c = m_controller)
        startDetached(c->setSeat(c->myUserId(), 2, m_micId, true), "LiveController.setSeat");
    close();
}

void DialogRoomPeopleAdminView::tapReport()
{
    startDetached(RouterManager::navigateTo(this, new ReportYlView(ReportYlView::kMeetingPerson, m_userId)),
                  "ReportYlView");
}

// ---- Moderation of a chat line ----

namespace line_moderation {

// The order is tied to banTypeAt(), which turns a position in this list into a ban type; a new
// choice needs an entry at the same place there.
QStringList banChoices()
{
    const S *s = S::current();
    return {s->chat_group_info_set_forbidden_speech_10m(), s->chat_group_info_forbidden_speech_1h(),
            s->chat_group_info_forbidden_speech_2h(), s->chat_group_info_forbidden_speech_forever(),
            s->group_member_mute_tip_4()};
}

// Index 2 gives type 3, and the last choice, index 4, gives type 0. An index outside 0 to 4 gives
// -1, which is none of the listed types.
std::int64_t banTypeAt(int index)
{
    static constexpr std::int64_t kTypes[] = {1, 2, 3, 4, 0};
    return index >= 0 && index < 5 ? kTypes[index] : -1;
}

namespace {

// Takes its arguments by value because they must live across two awaits. The context is needed
// only to open the picker, whereas the lifetime object is tested after it, so no ban is sent once
// that object is gone or when nothing was chosen.
QCoro::Task<void> pickBan(QPointer<QWidget> context, QPointer<QObject> lifetime, QString userId,
                          std::function<QCoro::Task<void>(QString, std::int64_t)> ban)
{
    if (!context)
        co_return;
    auto picking = BottomPickerSheet::pick(context, S::current()->chat_group_info_set_forbidden_speech_time(),
                                           banChoices());
    const std::optional<int> chosen = co_await std::move(picking);
    if (!chosen || !lifetime)
        co_return;
    auto banning = ban(userId, banTypeAt(*chosen));
    co_await std::move(banning);
}

// Finishes with true once the kick's task has ended. With startKick() that is as soon as the
// request is started, so the dialog does not wait for the service.
QCoro::Task<bool> kickThenClose(std::function<QCoro::Task<void>(QString)> kick, QString userId)
{
    auto kicking = kick(userId);
    co_await std::move(kicking);
    co_return true;
}

void confirmKick(QWidget *context, const QString &userId, const Sheet &sheet)
{
    auto *dialog = new ConfirmDialog(S::current()->live_mute_kick_tip_1(),
                                     [kick = sheet.kick, userId]() { return kickThenClose(kick, userId); });
    dialog->setObjectName(sheet.confirmName);
    dialog->setTitle(S::current()->dynamics_dialog_prompt());
    startDetached(ConfirmDialog::show(context, dialog), "line_moderation.kick");
}

// The meeting room's actions: the ban is awaited and an accepted one told; the kick is started and not
// awaited.
QCoro::Task<void> banAndTell(QPointer<LiveController> controller, QString userId, std::int64_t type)
{
    if (!controller)
        co_return;
    auto banning = controller->banUser(userId, type);
    const bool accepted = co_await std::move(banning);
    // The controller is tested a second time since it can be destroyed during the await. A refused
    // ban shows no toast from here.
    if (accepted && controller)
        controller->showToast(S::current()->contact_group_operate_success());
}

// Awaits nothing itself; it is a coroutine only to give the menu the task its kick function must
// return.
QCoro::Task<void> startKick(QPointer<LiveController> controller, QString userId)
{
    if (controller)
        startDetached(controller->kickUser(userId), "LiveController.kickUser");
    co_return;
}

} // namespace

// Opens the two-row menu and returns at once. The sheet description is taken by value because the
// row handlers copy it and run later, when the caller's arguments no longer exist.
void show(QWidget *context, QObject *lifetime, const QString &userId, Sheet sheet)
{
    const QPointer<QWidget> where(context);
    const QPointer<QObject> alive(lifetime);
    auto *choices = new ChoiceSheet(2 * 48 + 16);
    choices->setObjectName(sheet.sheetName);
    choices->addRow(S::current()->live_operation_mute(), sheet.muteName, [where, alive, userId, sheet] {
        // The follow-up opens followDelay after the tap with the lifetime object as the timer's
        // context. Both pointers are guarded, since the page or its owner can vanish during the
        // delay.
        ui_clock::singleShot(followDelay, alive.data(), [where, alive, userId, ban = sheet.ban] {
            startDetached(pickBan(where, alive, userId, ban), "line_moderation.ban");
        });
    });
    choices->addDivider();
    QPushButton *kick =
        choices->addRow(S::current()->live_operation_kick(), sheet.kickName, [where, alive, userId, sheet] {
            ui_clock::singleShot(followDelay, alive.data(), [where, userId, sheet] {
                // The dialog needs a live widget to open on, so a page closed during the delay
                // ends the kick before it is confirmed.
                if (where)
                    confirmKick(where, userId, sheet);
            });
        });
    kick->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#FF3B30;}"
                                       "QPushButton:hover{background:rgba(128,128,128,30);}"));
    startDetached(Navigator::showBottomSheet(context, choices), "line_moderation.sheet");
}

// Returns whether the menu was opened. It is refused to anyone who is not a manager, and on one's
// own lines, so a manager cannot mute or kick themselves from here.
bool open(QWidget *context, LiveController *controller, const LiveChatEntity &line)
{
    if (!context || !controller || !controller->isManagerMe())
        return false;
    const QString userId = personIdOf(line.userId.value_or(QString()));
    if (userId == controller->myUserId())
        return false;
    // The actions run long after this call, so they hold the controller weakly, and banAndTell()
    // and startKick() test it before use.
    const QPointer<LiveController> c(controller);
    show(context, controller, userId,
         {QStringLiteral("lineModerationSheet"), QStringLiteral("moderationMute"),
          QStringLiteral("moderationKick"), QStringLiteral("kickConfirmDialog"),
          [c](QString id, std::int64_t type) { return banAndTell(c, std::move(id), type); },
          [c](QString id) { return startKick(c, std::move(id)); }});
    return true;
}

} // namespace line_moderation

} // namespace voice_live
