/*
 * Builds the voice room screen and keeps it in step with the LiveController, which holds the
 * room's state. The constructor builds the widgets, connects the signals, hands the gift parts to
 * the controller and then attaches the screen. From then on the changed signal runs refresh, which
 * reads the state again and passes it to the title, host, seats, audience strip and buttons, while
 * taps go back as controller calls, sheets or dialogs. Minimising removes the screen and leaves a
 * floating window, from which restore builds a new screen out of the controller's state. The
 * destructor withdraws what the screen had registered.
 */
#include "app/views/voice_live/view/live_audio_room.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/components/cached_network_image.h"
#include "app/components/confirm_dialog.h"
#include "app/components/floating_room_window.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/image_viewer.h"
#include "app/components/overlay_host.h"
#include "app/components/svga/svga_player_widget.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/provider/user_info_vm.h"
#include "app/router/fade_route.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/other_utils.h"
#include "app/utils/screen_wake_lock.h"
#include "app/utils/utils.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/gift_flight_layer.h"
#include "app/views/voice_live/view/live_chat_input_sheet.h"
#include "app/views/voice_live/view/live_chat_list.h"
#include "app/views/voice_live/view/live_picture.h"
#include "app/views/voice_live/view/room_set_dialogs.h"
#include "app/views/voice_live/view/seat_dialogs.h"
#include "app/views/voice_live/view/speaking_animation.h"
#include "l10n/s.h"

namespace voice_live {

namespace {

constexpr int kSettingsGlyph = 0xE722;
constexpr int kMoreGlyph = 0xE93E;
constexpr int kBackGlyph = 0xE65C;
// The side of the host's face; the placeholder, the avatar and the rings all take it, so the block
// keeps its shape when the host comes or goes.
constexpr int kHostFace = 52;

QString picture(const char *name)
{
    return livePicturePath(QLatin1String(name));
}

QLabel *pictureLabel(const char *name, QSize size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size);
    label->setPixmap(livePicture(QLatin1String(name), size));
    return label;
}

QToolButton *pictureButton(int side, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(side, side));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    return button;
}

// The name is kept on the button as a property, so the repeated calls from refresh make a new icon
// only when the name changes. The picture is made at the button's current size, which therefore
// has to be set first.
void setPicture(QToolButton *button, const char *name)
{
    const QString key = QLatin1String(name);
    if (button->property("picture").toString() == key)
        return;
    button->setProperty("picture", key);
    button->setIcon(QIcon(livePicture(key, button->size())));
}

// Anything but a JSON string, null included, becomes the empty text; asking the value for a string
// without this check would throw.
QString jsonText(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A user's avatar in a circle of `side`, with their frame when one is given.
QWidget *roundAvatar(const QString &uid, int side, const QString &frameUrl, QWidget *parent)
{
    HttpHeaderNetWorkImage::Options options;
    options.dressUrl = frameUrl;
    options.isShowDress = !frameUrl.isEmpty();
    auto *avatar = new HttpHeaderNetWorkImage(uid, side, side, options, parent);
    avatar->setFixedSize(side, side);
    // The mask cuts the widget to the circle for painting and for mouse hits alike, so a press in
    // a corner goes to whatever lies beneath.
    avatar->setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
    return avatar;
}

// Callers that need another colour or background must repeat the whole style, because
// setStyleSheet replaces it instead of adding to it.
QLabel *whiteText(int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color:white;font-size:%1px;background:transparent;").arg(size));
    return label;
}

// The literal text "null" counts as nobody, just like a missing id; otherwise such a seat would be
// given an avatar and a nickname.
bool isFree(const MicInformation &seat)
{
    return Utils::isEmpty(seat.userId) || seat.userId.value_or(QString()) == QLatin1String("null");
}

// The layer above every page that floats the minimised meeting.
QWidget *floatingLayer(QWidget *context)
{
    // The host around the screen's own navigator first, then the app's.
    QWidget *layer = nullptr;
    for (QWidget *w = context; w && !layer; w = w->parentWidget())
        layer = qobject_cast<OverlayHost *>(w);
    if (!layer)
        layer = IMToast::overlayHost();
    // The last resort is the top-level window of the context. Null comes back only when there is
    // neither an overlay host nor a context.
    if (!layer && context)
        layer = context->window();
    return layer;
}

} // namespace

// ---- Seat cell ----

LiveSeatCell::LiveSeatCell(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_face = new QWidget;
    m_face->setFixedSize(kFace, kFace);
    m_rings = new SpeakingAnimation(m_face, false, QString(), kFace);
    m_muteMark = pictureLabel("icon_bm", QSize(21, 21), m_face);
    m_muteMark->move(kFace - 21, kFace - 21);
    m_muteMark->hide();
    column->addWidget(m_rings, 0, Qt::AlignHCenter);
    // Half of SpeakingAnimation::kExtra comes off the gap of 7, so a change to that constant also
    // moves the label. The host block does the same with its gap of 15.
    column->addSpacing(7 - SpeakingAnimation::kExtra / 2);
    m_label = whiteText(12, this);
    m_label->setAlignment(Qt::AlignCenter);
    column->addWidget(m_label, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Runs for every seat on each refresh, so the costly part, the face, depends on a key: the
// occupant's id, the lock icon for a free locked seat, or the add icon for other free seats. While
// the room record is missing, each seat shows the add icon whatever its own data says.
void LiveSeatCell::setSeat(const MicInformation &seat, bool hasRecord, const QString &borderColor)
{
    const bool free = !hasRecord || isFree(seat);
    QString key;
    if (!free)
        key = QStringLiteral("avatar:") + seat.userId.value_or(QString());
    else if (hasRecord && seat.isLock.value_or(false))
        key = QStringLiteral("icon_mic_prohibit");
    else
        key = QStringLiteral("icon_mic_add");
    // The face is made again only when who or what it shows changes.
    if (key != m_faceKey) {
        // The "avatar:" prefix keeps a user id from matching one of the icon names, which share
        // the same key. For a free seat the key is itself the name of the picture to draw.
        m_faceKey = key;
        delete m_faceContent;
        m_faceContent = free ? pictureLabel(key.toLatin1().constData(), QSize(kFace, kFace), m_face)
                             : roundAvatar(seat.userId.value_or(QString()), kFace,
                                           seat.headFrameUrl.value_or(QString()), m_face);
        m_faceContent->move(0, 0);
        // A child added to a parent already on screen stays hidden until it is shown. It also
        // lands on top of its siblings, so the mute mark has to be raised again or the new face
        // would cover it.
        m_faceContent->show();
        m_muteMark->raise();
    }
    m_muteMark->setVisible(hasRecord && seat.isMute.value_or(false));
    m_rings->setBorderColor(borderColor);
    // An empty seat never animates, even if its record still says somebody is speaking.
    m_rings->setSpeaking(!free && seat.isSpeaking.value_or(false));

    // Three cases: no room record gives the general seat text, a free seat its number, and a taken
    // seat the nickname. A free seat with micId "3" reads as meeting_seat_numbered("3").
    const QString text = !hasRecord ? S::current()->meeting_seat()
                         : free     ? S::current()->meeting_seat_numbered(seat.micId.value_or(QString()))
                                    : seat.nickName.value_or(QString());
    const bool vip = seat.userVip.value_or(QString()) == QLatin1String("1");
    m_label->setText(text);
    m_label->setStyleSheet(QStringLiteral("color:%1;font-size:12px;background:transparent;")
                               .arg(vip ? QStringLiteral("red") : QStringLiteral("white")));
    // labelColor answers from this property and not from the style text, so the two must be set
    // together.
    m_label->setProperty("vip", vip);
}

void LiveSeatCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release inside the cell is a tap; pressing and then dragging off the cell
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

QString LiveSeatCell::label() const
{
    return m_label->text();
}

QColor LiveSeatCell::labelColor() const
{
    return m_label->property("vip").toBool() ? QColor(Qt::red) : QColor(Qt::white);
}

bool LiveSeatCell::muteMarkShown() const
{
    // isHidden looks at the mark's own flag, so the answer holds even while the cell or its window
    // is not on screen; isVisible would be false there.
    return !m_muteMark->isHidden();
}

// ---- Audience strip ----

LiveAudienceStrip::LiveAudienceStrip(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(34);
    // A subclass of QWidget paints a style sheet background only with this attribute. The radius
    // of 17 is half the height of 34, which makes the ends round.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("liveAudienceStrip"));
    setStyleSheet(QStringLiteral("#liveAudienceStrip{background:rgba(0,0,0,64);border-radius:17px;}"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(6, 0, 12, 0);
    line->setSpacing(8);
    // The avatars scroll sideways inside the strip; the count keeps its place at the right end however many
    // people there are.
    m_scroller = new QScrollArea(this);
    m_scroller->setObjectName(QStringLiteral("liveAudienceScroller"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setWidgetResizable(false);
    m_scroller->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroller->viewport()->setAutoFillBackground(false);
    m_scroller->setFixedHeight(kAvatar);
    // Wheel events over the avatars reach the viewport first, so the filter sits there and not on
    // the scroll area.
    m_scroller->viewport()->installEventFilter(this);
    auto *avatars = new QWidget;
    avatars->setAttribute(Qt::WA_TranslucentBackground);
    m_row = new QHBoxLayout(avatars);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(5);
    // The scroll area does not resize its content, so the layout does it: the inner widget always
    // takes the size its avatars need, and the scroll range follows as they are added or removed.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    m_scroller->setWidget(avatars);
    line->addWidget(m_scroller, 1, Qt::AlignVCenter);
    m_count = whiteText(10, this);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(m_count, 0, Qt::AlignVCenter);
}

bool LiveAudienceStrip::eventFilter(QObject *watched, QEvent *event)
{
    // A wheel turned over the avatars scrolls them sideways (a mouse has no horizontal wheel).
    if (watched == m_scroller->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Pixel distances, as touchpads send them, are used as they are. Otherwise the wheel angle
        // is quartered, so a common notch of 120 moves the strip by 30 pixels.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
        // A sideways movement wins over a vertical one. Positive steps lower the bar's value, so
        // turning the wheel up moves towards the first avatar.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = m_scroller->horizontalScrollBar();
        bar->setValue(bar->value() - step);
        // Taking the event here keeps the scroll area from handling the same turn a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QScrollBar *LiveAudienceStrip::scrollBar() const
{
    return m_scroller->horizontalScrollBar();
}

QLabel *LiveAudienceStrip::countLabel() const
{
    return m_count;
}

// The count is written on every call, but the avatars are made again only when the people, their
// order or their sex differ from the last call. That matters because refresh calls this after
// every change in the room, most of which have nothing to do with the audience.
void LiveAudienceStrip::setAudience(const std::vector<AudienceDetailEntity> &audience)
{
    m_count->setText(S::current()->meeting_people(qint64(audience.size())));
    QStringList ids;
    // The sex belongs to the key because it decides the ring's colour: user 12 with sex "1" gives
    // "12/1", and a change to "2" rebuilds the strip.
    for (const AudienceDetailEntity &person : audience)
        ids << person.userId + QLatin1Char('/') + person.userSex;
    if (ids == m_ids)
        return;
    m_ids = ids;
    // Deleting a ring takes the avatar inside it along and removes it from the row's layout, so
    // only the list of pointers is left to clear.
    for (QWidget *avatar : m_avatars)
        delete avatar;
    m_avatars.clear();
    for (const AudienceDetailEntity &person : audience) {
        // The ring is the box the avatar sits in, one pixel larger all round.
        auto *ring = new QWidget;
        ring->setFixedSize(kAvatar, kAvatar);
        // Only "1" gets the blue ring; every other value, an empty one included, gets the pink
        // one.
        const QColor colour =
            person.userSex == QLatin1String("1") ? QColor(0x12, 0x83, 0xF4) : QColor(0xF7, 0x6D, 0x9D);
        ring->setProperty("ring", colour);
        ring->setStyleSheet(
            QStringLiteral("background:%1;border-radius:%2px;").arg(colour.name()).arg(kAvatar / 2));
        ring->setAttribute(Qt::WA_StyledBackground);
        QWidget *avatar = roundAvatar(person.userId, kAvatar - 2, QString(), ring);
        avatar->move(1, 1);
        m_row->addWidget(ring);
        m_avatars.push_back(ring);
    }
}

QString LiveAudienceStrip::countText() const
{
    return m_count->text();
}

QColor LiveAudienceStrip::ringColor(int index) const
{
    // An index outside the strip answers an invalid colour.
    if (index < 0 || index >= int(m_avatars.size()))
        return {};
    return m_avatars[std::size_t(index)]->property("ring").value<QColor>();
}

// ---- The screen ----

QString LiveAudioRoom::floatingText()
{
    return S::current()->meeting_floating();
}

QString LiveAudioRoom::wakeLockReason()
{
    return S::current()->meeting_in_progress();
}

LiveAudioRoom::LiveAudioRoom(bool isOwner, std::optional<QString> roomNo, QString roomCode, QWidget *parent)
    : QWidget(parent), m_isOwner(isOwner), m_roomNo(std::move(roomNo)), m_roomCode(std::move(roomCode)),
      m_wakeLock(std::make_unique<ScreenWakeLock>())
{
    LiveController &controller = LiveController::obtain();
    m_controller = &controller;
    build();
    connect(&controller, &LiveController::changed, this, &LiveAudioRoom::refresh);
    connect(&controller, &LiveController::seatInvitation, this,
            [this](const QString &inviter, const QString &micId) {
                NavigatorDialogOptions options;
                options.useRootNavigator = false;
                startDetached(Navigator::showDialog(
                                  this, new DialogInviteMicView(inviter, micId, this->controller()), options),
                              "DialogInviteMicView");
            });
    m_wakeLock->enable(wakeLockReason());
    // The changed signal is connected and the gift parts are registered before attachScreen, so
    // whatever it reports finds the screen ready. resizeEvent uses both gift layers without a
    // check, so they must also exist before the first resize.
    buildGiftLayers();
    controller.attachScreen(this, isOwner, m_roomNo.value_or(QString()), m_roomCode);
    // Draws what the controller already holds, whether or not attaching reported a change; a
    // restored meeting has its state from the start.
    refresh();
}

void LiveAudioRoom::buildGiftLayers()
{
    LiveController *c = controller();
    // Both layers are made after build, which stacks them above the content.
    m_flightLayer = new GiftFlightLayer(c, this);
    m_svgaPlayer = new SvgaPlayerWidget(this);
    m_svgaPlayer->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    m_svgaPlayer->hide();
    // The controller keeps this function, so it holds only a guarded pointer to the screen. No
    // position is given while the host's rings are missing or not visible.
    c->setHostPositionLookup([self = QPointer<LiveAudioRoom>(this)]() -> std::optional<QPointF> {
        if (!self || !self->m_hostRings || !self->m_hostRings->isVisible())
            return std::nullopt;
        const QWidget *face = self->m_hostRings.data();
        // The point is in the screen's own coordinates, which are also those of the flight layer,
        // since resizeEvent lays that over the whole screen.
        return QPointF(face->mapTo(self.data(), face->rect().center()));
    });
    c->setSvgaPlayer(m_svgaPlayer);
}

LiveAudioRoom::~LiveAudioRoom()
{
    // The wake lock lives as long as the screen: minimising destroys the screen and ends this
    // lock, and restore takes a new one with the new screen.
    m_wakeLock->disable();
    if (LiveController *c = controller()) {
        // The teardown this may start reports its changes at once: not to a screen half gone.
        QObject::disconnect(c, nullptr, this, nullptr);
        // The player is withdrawn only if it is still this screen's, so one registered since by
        // another screen stays in place.
        if (c->svgaPlayer() == m_svgaPlayer)
            c->setSvgaPlayer(nullptr);
        c->setHostPositionLookup({});
        c->detachScreen(this);
    }
}

LiveController *LiveAudioRoom::controller() const
{
    return m_controller.data();
}

// ---- Chat ----

void LiveAudioRoom::buildChat()
{
    auto *area = new QVBoxLayout(m_chatArea);
    area->setContentsMargins(10, 0, 10, 0);
    m_chatList = new QListView(m_chatArea);
    m_chatList->setObjectName(QStringLiteral("liveChatList"));
    m_chatList->setFrameShape(QFrame::NoFrame);
    m_chatList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_chatList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chatList->setSelectionMode(QAbstractItemView::NoSelection);
    m_chatList->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_chatList->viewport()->setAutoFillBackground(false);
    auto *delegate = new LiveChatDelegate(m_chatList);
    m_chatList->setItemDelegate(delegate);
    auto *model = new LiveChatListModel(m_chatList);
    model->setController(controller());
    m_chatList->setModel(model);
    m_chatScroller = new ChatScroller(m_chatList);
    area->addWidget(m_chatList);
    // Queued, so the scroll runs from the event loop after the code that sent the signal has
    // returned, not in the middle of its changes.
    if (LiveController *c = controller())
        connect(c, &LiveController::scrollToBottom, m_chatScroller, &ChatScroller::scrollToBottom,
                Qt::QueuedConnection);
    connect(delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) { tapChatLine(index.row(), region); });
    connect(controller(), &LiveController::showBottomInput, this, &LiveAudioRoom::showInputSheet);
}

// The row is used directly as an index into the controller's chat list, so the model must show
// that list one to one and in the same order. Pictures open the viewer, avatars the person's page,
// and the five regions of a line's content the moderation sheet; any other region does nothing.
void LiveAudioRoom::tapChatLine(int row, const QString &region)
{
    LiveController *c = controller();
    if (!c || row < 0 || row >= int(c->chatList().size()))
        return;
    // A copy, so the line stays whole if the controller's list changes while it is being handled.
    const LiveChatEntity line = c->chatList()[std::size_t(row)];
    if (region == QStringLiteral("picture")) {
        // The address came from a peer: opened only under the rule of every peer's picture.
        const QString address = OtherUtils::peerPicture(line.content.value_or(QString()));
        if (!address.isEmpty())
            startDetached(FadeRoute::push(this, new ImageViewer({address}, 0)), "LiveAudioRoom.picture");
    } else if (region == QStringLiteral("avatar")) {
        startDetached(
            OtherDynamicsPeopleInfoRouter::goToInfo(this, personIdOf(line.userId.value_or(QString()))),
            "LiveAudioRoom.info");
    } else if (region == QStringLiteral("bubble") || region == QStringLiteral("text") ||
               region == QStringLiteral("gift") || region == QStringLiteral("entrance") ||
               region == QStringLiteral("notice")) {
        line_moderation::open(this, c, line);
    }
}

void LiveAudioRoom::openAudienceList()
{
    LiveController *c = controller();
    if (!c)
        return;
    // The mode is chosen when the sheet opens, so gaining or losing the manager's rights shows the
    // next time it is opened.
    auto *sheet = new DialogAudienceListView(c, c->isManagerMe() ? DialogAudienceListView::management
                                                                 : DialogAudienceListView::plain);
    startDetached(Navigator::showBottomSheet(this, sheet), "DialogAudienceListView");
}

void LiveAudioRoom::openSettings()
{
    LiveController *c = controller();
    // The button's visibility comes from the flag given to the constructor, but here the
    // controller decides, so both have to agree before the sheet opens.
    if (!c || !c->isOwner())
        return;
    startDetached(Navigator::showBottomSheet(this, new DialogRoomSetView(c)), "DialogRoomSetView");
}

void LiveAudioRoom::tapHost()
{
    LiveController *c = controller();
    if (!c || !c->roomInfo())
        return;
    const RoomInfoEntity &info = *c->roomInfo();
    if (c->isOwner()) {
        // The owner's own avatar leads to the owner's person page, not to a sheet about themselves.
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, personIdOf(info.userId)),
                      "LiveAudioRoom.host");
        return;
    }
    // The host's sheet gets the mic id "0" and no seat record, since that argument keeps its
    // default.
    auto *sheet = new DialogRoomPeopleAdminView(c, personIdOf(info.userId), info.nickname.value_or(QString()),
                                                QStringLiteral("0"));
    startDetached(Navigator::showBottomSheet(this, sheet), "DialogRoomPeopleAdminView");
}

LiveChatInputSheet *LiveAudioRoom::inputSheet() const
{
    return m_inputSheet.data();
}

// Does not build the sheet itself: it passes the request to the controller, and the sheet appears
// when showBottomInput reaches showInputSheet. A screen that is not visible asks for nothing.
void LiveAudioRoom::openChatInput(bool emoji)
{
    if (LiveController *c = controller(); c && isVisible())
        c->openChatInput(emoji);
}

void LiveAudioRoom::showInputSheet()
{
    // One sheet at a time: a further signal while one is open leaves it as it is.
    if (m_inputSheet || !controller())
        return;
    m_inputSheet = new LiveChatInputSheet(controller(), this);
}

void LiveAudioRoom::build()
{
    setAttribute(Qt::WA_StyledBackground);
    // Qt style sheets write the namespace separator as two dashes. Naming the class keeps the
    // colour off the child widgets.
    setStyleSheet(QStringLiteral("voice_live--LiveAudioRoom{background:#1B1640;}"));
    m_background = new CachedNetworkImage(this);
    m_background->setFit(CachedNetworkImage::Fit::cover);
    const auto ownPicture = [](QPainter &painter, const QRect &box) {
        QSvgRenderer renderer(picture("icon_live_home_bg"));
        // Scaled to cover the box, centred.
        const QSizeF size = QSizeF(renderer.defaultSize()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // For example, a square picture in a box of 400 by 800 grows to 800 by 800, and 200 falls
        // outside on each side.
        renderer.render(&painter,
                        QRectF(box.center().x() - size.width() / 2.0, box.center().y() - size.height() / 2.0,
                               size.width(), size.height()));
    };
    m_background->setPlaceholder(ownPicture);
    m_background->setErrorWidget(ownPicture);

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);

    // The bar.
    auto *bar = new QWidget(m_content);
    bar->setFixedHeight(48);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 8, 0);
    barRow->setSpacing(6);
    m_back = pictureButton(36, bar);
    m_back->setIcon(FStyle::iconfont(kBackGlyph, 20, QColor(Qt::white)));
    m_back->setIconSize(QSize(20, 20));
    // Starts leaveRoom without the question that showLeaveDialog asks. The navigator's own back
    // action is a different path and minimises the meeting.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (LiveController *c = controller())
            startDetached(c->leaveRoom(), "LiveAudioRoom.back");
    });
    m_title = whiteText(18, bar);
    m_title->setAlignment(Qt::AlignCenter);
    m_settings = pictureButton(32, bar);
    m_settings->setIcon(FStyle::iconfont(kSettingsGlyph, 20, QColor(Qt::white)));
    m_settings->setIconSize(QSize(20, 20));
    m_settings->setVisible(m_isOwner);
    connect(m_settings, &QToolButton::clicked, this, &LiveAudioRoom::openSettings);
    m_more = pictureButton(32, bar);
    m_more->setIcon(FStyle::iconfont(kMoreGlyph, 20, QColor(Qt::white)));
    m_more->setIconSize(QSize(20, 20));
    connect(m_more, &QToolButton::clicked, this, &LiveAudioRoom::openMorePanel);
    barRow->addWidget(m_back);
    barRow->addWidget(m_title, 1);
    barRow->addWidget(m_settings);
    barRow->addWidget(m_more);
    column->addWidget(bar);
    // With the bar's 48 this gap of 32 puts whatever comes next 80 below the top.
    column->addSpacing(80 - 48);

    // The countdown and the reconnect note.
    m_countdownPill = new QWidget(m_content);
    m_countdownPill->setObjectName(QStringLiteral("liveCountdown"));
    m_countdownPill->setAttribute(Qt::WA_StyledBackground);
    m_countdownPill->setStyleSheet(
        QStringLiteral("#liveCountdown{background:rgba(0,0,0,90);border-radius:9px;}"));
    auto *pillRow = new QHBoxLayout(m_countdownPill);
    pillRow->setContentsMargins(10, 3, 10, 3);
    m_countdown = whiteText(9, m_countdownPill);
    pillRow->addWidget(m_countdown);
    column->addWidget(m_countdownPill, 0, Qt::AlignHCenter);
    m_reconnect = whiteText(11, m_content);
    m_reconnect->setText(S::current()->call_reconnecting());
    // This replaces the style set by whiteText, which is why the colour and size appear again.
    m_reconnect->setStyleSheet(QStringLiteral(
        "color:white;font-size:11px;background:rgba(0,0,0,102);border-radius:6px;padding:4px 10px;"));
    column->addWidget(m_reconnect, 0, Qt::AlignHCenter);

    // The host.
    m_hostBlock = new QWidget(m_content);
    m_hostBlock->setFixedHeight(100);
    auto *hostColumn = new QVBoxLayout(m_hostBlock);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(0);
    m_hostPlaceholder = pictureLabel("icon_li", QSize(kHostFace, kHostFace), m_hostBlock);
    hostColumn->addWidget(m_hostPlaceholder, 0, Qt::AlignHCenter);
    m_hostName = whiteText(12, m_hostBlock);
    m_hostName->setAlignment(Qt::AlignCenter);
    hostColumn->addSpacing(15 - SpeakingAnimation::kExtra / 2);
    hostColumn->addWidget(m_hostName, 0, Qt::AlignHCenter);
    hostColumn->addStretch(1);
    column->addWidget(m_hostBlock);
    column->addSpacing(20);

    // The seats: four to a row, never scrolling.
    m_seatGrid = new QWidget(m_content);
    m_seatLayout = new QGridLayout(m_seatGrid);
    m_seatLayout->setContentsMargins(10, 0, 10, 0);
    m_seatLayout->setHorizontalSpacing(5);
    m_seatLayout->setVerticalSpacing(15);
    column->addWidget(m_seatGrid);

    // The audience.
    m_strip = new LiveAudienceStrip(m_content);
    auto *stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(15, 10, 15, 10);
    stripRow->addWidget(m_strip);
    onTap(m_strip, [this] { openAudienceList(); });
    column->addLayout(stripRow);

    // The chat area over the bottom bar.
    m_chatArea = new QWidget(m_content);
    m_chatArea->setObjectName(QStringLiteral("liveChatArea"));
    // The only stretching item in the column, so the chat takes the height the other parts leave
    // over and gives it up when the countdown or the reconnect note appears.
    column->addWidget(m_chatArea, 1);
    // Lays the list out inside m_chatArea and hands the controller to the model, so it can run
    // only once both are set.
    buildChat();

    auto *bottom = new QWidget(m_content);
    // The height of the input pill plus the row's top margin of 10.
    bottom->setFixedHeight(33 + 10);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(10, 10, 10, 0);
    bottomRow->setSpacing(10);
    m_input = new QWidget(bottom);
    m_input->setObjectName(QStringLiteral("liveInputPill"));
    m_input->setAttribute(Qt::WA_StyledBackground);
    m_input->setStyleSheet(QStringLiteral("#liveInputPill{background:rgba(0,0,0,77);border-radius:16px;}"));
    m_input->setFixedHeight(33);
    auto *inputRow = new QHBoxLayout(m_input);
    inputRow->setContentsMargins(14, 0, 10, 0);
    QLabel *hint = whiteText(12, m_input);
    hint->setText(S::current()->live_send_msg_hint_1());
    inputRow->addWidget(hint, 1);
    m_emojiPicture = pictureLabel("icon_live_emoji", QSize(14, 14), m_input);
    inputRow->addWidget(m_emojiPicture);
    onTap(m_input, [this] { openChatInput(false); });
    // The emoji picture lies inside the pill but has its own tap, which asks for the sheet with
    // the emoji panel; the rest of the pill asks for it without.
    onTap(m_emojiPicture, [this] { openChatInput(true); });
    bottomRow->addWidget(m_input, 1);
    m_mic = pictureButton(31, bottom);
    connect(m_mic, &QToolButton::clicked, this, [this] {
        if (LiveController *c = controller(); c && isVisible())
            startDetached(c->closeMic(), "LiveAudioRoom.mic");
    });
    m_speaker = pictureButton(31, bottom);
    connect(m_speaker, &QToolButton::clicked, this, [this] {
        LiveController *c = controller();
        if (!c || !isVisible())
            return;
        // The new state is stored first, because muteAudioOutput gets no argument and has only the
        // controller's state to go by.
        c->setSpeakerOn(!c->speakerOn());
        c->muteAudioOutput();
    });
    m_close = pictureButton(35, bottom);
    setPicture(m_close, "icon_live_close");
    // For the owner only; other people reach the same dialog through the more panel.
    m_close->setVisible(m_isOwner);
    connect(m_close, &QToolButton::clicked, this, &LiveAudioRoom::showLeaveDialog);
    bottomRow->addWidget(m_mic);
    bottomRow->addWidget(m_speaker);
    bottomRow->addWidget(m_close);
    column->addWidget(bottom);
}

// The background, content, barrier and gift layers are in no layout, so each is stretched over the
// screen by hand. The order of the raise calls leaves the gift animation above the flights.
void LiveAudioRoom::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_content->setGeometry(rect());
    if (m_morePanel)
        m_morePanel->setGeometry(rect());
    m_flightLayer->setGeometry(rect());
    m_flightLayer->raise();
    m_svgaPlayer->setGeometry(rect());
    m_svgaPlayer->raise();
}

void LiveAudioRoom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followNavigator();
}

// Called from showEvent because the navigator can be found only once the page sits inside it. The
// flag is set after a navigator is found, so an earlier show without one is tried again, and later
// shows don't connect twice.
void LiveAudioRoom::followNavigator()
{
    if (m_following)
        return;
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    m_following = true;
    // The user's back action may not pop this page; the refusal is turned into minimising, so
    // going back does not end the meeting.
    Navigator::setUserPopAllowed(this, false);
    connect(navigator, &Navigator::userPopRefused, this, [this](QWidget *page) {
        // The signal reports refusals for any page of the navigator, so others have to be filtered
        // out.
        if (page == this)
            minimize();
    });
}

QString LiveAudioRoom::title() const
{
    return m_title->text();
}

QString LiveAudioRoom::backgroundUrl() const
{
    return m_background->url();
}

SpeakingAnimation *LiveAudioRoom::hostAnimation() const
{
    return m_hostRings.data();
}

// In global coordinates, and falling back to the placeholder when the host is away, unlike the
// lookup given to the controller, which then answers nothing.
QPoint LiveAudioRoom::hostPosition() const
{
    QWidget *face = m_hostRings ? static_cast<QWidget *>(m_hostRings.data()) : m_hostPlaceholder;
    return face->mapToGlobal(face->rect().center());
}

int LiveAudioRoom::seatCount() const
{
    return int(m_seats.size());
}

LiveSeatCell *LiveAudioRoom::seatCell(int index) const
{
    return index >= 0 && index < seatCount() ? m_seats[std::size_t(index)] : nullptr;
}

// Reads everything anew on each change instead of tracking what changed, so each part must stand
// being set again to the same value. It also checks the controller for refreshHost and
// refreshSeats, which use it unchecked.
void LiveAudioRoom::refresh()
{
    LiveController *c = controller();
    if (!c)
        return;
    const std::optional<RoomInfoEntity> &info = c->roomInfo();
    const QString roomName = info ? info->roomName.value_or(QString()) : QString();
    // Without a room name, or before the room record is there, the title is made from the
    // signed-in user's nickname.
    m_title->setText(!roomName.isEmpty()
                         ? roomName
                         : S::current()->voice_live_tip_1(
                               UserInfoVm::instance().currentUser().nickname.value_or(QString())));
    const QString background = info ? jsonText(info->backgroundImage) : QString();
    const QString url = background.isEmpty() ? QString() : ImageCdnUrl::resolve(background);
    // Compared first, since refresh also runs for changes that don't touch the background and
    // would otherwise set the same picture again each time.
    if (url != m_background->url())
        m_background->setUrl(url);

    m_countdown->setText(S::current()->meeting_time_left(c->countdownText()));
    m_countdownPill->setVisible(!c->countdownText().isEmpty());
    m_reconnect->setVisible(c->isReconnecting());
    refreshHost();
    refreshSeats();
    m_strip->setAudience(c->audienceList());

    // Only the owner or somebody holding a seat gets the microphone button; plain listeners don't
    // see it.
    const bool canSpeak = c->isOwner() || c->myMic().has_value();
    m_mic->setVisible(canSpeak);
    setPicture(m_mic, c->micOn() ? "icon_mic_open" : "icon_mic_set_3");
    setPicture(m_speaker, c->speakerOn() ? "icon_ys_open" : "icon_ys_close");
    m_svgaPlayer->setVisible(c->isGiftPlaying());
    if (c->isGiftPlaying())
        m_svgaPlayer->raise();
}

void LiveAudioRoom::refreshHost()
{
    LiveController *c = controller();
    const std::optional<RoomInfoEntity> &info = c->roomInfo();
    // A record without inRoom counts as an absent host.
    const bool present = info && info->inRoom.value_or(0) == 1;
    m_hostPlaceholder->setVisible(!present);
    if (!present) {
        delete m_hostRings.data();
        // With the key emptied and the rings gone, the host's return always builds a fresh avatar.
        m_hostAvatarKey.clear();
        m_hostName->clear();
        return;
    }
    const QString borderColor = info->borderColor.value_or(QString());
    // The frame is part of the key, so a new frame rebuilds the avatar just as a new host does.
    const QString key = info->userId + QLatin1Char('|') + info->headFrameUrl.value_or(QString());
    if (key != m_hostAvatarKey || !m_hostRings) {
        m_hostAvatarKey = key;
        delete m_hostRings.data();
        QWidget *avatar =
            roundAvatar(info->userId, kHostFace, info->headFrameUrl.value_or(QString()), nullptr);
        auto *rings =
            new SpeakingAnimation(avatar, c->isOwnerSpeaking(), borderColor, kHostFace, m_hostBlock);
        onTap(rings, [this] { tapHost(); });
        // Goes in at the top of the column, where the placeholder, hidden while the host is
        // present, stands otherwise.
        static_cast<QVBoxLayout *>(m_hostBlock->layout())->insertWidget(0, rings, 0, Qt::AlignHCenter);
        m_hostRings = rings;
    }
    // Set on every pass, because the rings are kept while the key stays the same and speaking or
    // the border colour can change without it.
    m_hostRings->setBorderColor(borderColor);
    m_hostRings->setSpeaking(c->isOwnerSpeaking());
    const bool vip = info->userVip.value_or(QString()) == QLatin1String("1");
    m_hostName->setText(info->nickname.value_or(QString()));
    m_hostName->setStyleSheet(QStringLiteral("color:%1;font-size:12px;background:transparent;")
                                  .arg(vip ? QStringLiteral("yellow") : QStringLiteral("white")));
}

void LiveAudioRoom::refreshSeats()
{
    LiveController *c = controller();
    const std::vector<MicInformation> &seats = c->micList();
    const bool hasRecord = c->roomInfo().has_value();
    const QString borderColor = hasRecord ? c->roomInfo()->borderColor.value_or(QString()) : QString();
    // Cells are added or taken away only when the number of seats changes.
    while (int(m_seats.size()) > int(seats.size())) {
        // Cells go from the end, so the index each remaining cell passes on with its tap stays
        // right.
        delete m_seats.back();
        m_seats.pop_back();
    }
    while (m_seats.size() < seats.size()) {
        auto *cell = new LiveSeatCell(m_seatGrid);
        const int index = int(m_seats.size());
        // Four to a row: index 6 lands in row 1, column 2, both counted from 0.
        m_seatLayout->addWidget(cell, index / 4, index % 4);
        // The tap carries the index and not the seat's data, so tapSeat looks at the seat as it is
        // when tapped.
        connect(cell, &LiveSeatCell::tapped, this, [this, index] { tapSeat(index); });
        m_seats.push_back(cell);
    }
    // Both lists have the same length by now, so one index serves them both.
    for (std::size_t i = 0; i < seats.size(); ++i)
        m_seats[i]->setSeat(seats[i], hasRecord, borderColor);
}

void LiveAudioRoom::tapSeat(int index)
{
    LiveController *c = controller();
    // Checked again here because the seat list may have become shorter since the cells were last
    // matched to it.
    if (!c || index < 0 || index >= int(c->micList().size()))
        return;
    // The namespace is spelled out to reach the free function; the bare name would find this
    // method.
    voice_live::tapSeat(this, c, c->micList()[std::size_t(index)]);
}

// ---- The more panel ----

void LiveAudioRoom::openMorePanel()
{
    if (m_morePanel)
        return;
    // A transparent barrier over the screen: a tap outside the panel closes it.
    auto *barrier = new QWidget(this);
    barrier->setObjectName(QStringLiteral("liveMoreBarrier"));
    barrier->setGeometry(rect());
    barrier->installEventFilter(this);
    auto *panel = new QWidget(barrier);
    panel->setObjectName(QStringLiteral("liveMorePanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#liveMorePanel{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:"
                                        "0 black,stop:1 rgba(0,0,0,128));}"));
    panel->setGeometry(0, 0, width(), 100);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(20, 40, 20, 10);
    row->setSpacing(24);
    QToolButton *minimise = pictureButton(45, panel);
    minimise->setObjectName(QStringLiteral("icon_live_top_1"));
    setPicture(minimise, "icon_live_top_1");
    connect(minimise, &QToolButton::clicked, this, &LiveAudioRoom::chooseMinimize);
    QToolButton *leave = pictureButton(45, panel);
    leave->setObjectName(QStringLiteral("icon_live_top_2"));
    setPicture(leave, "icon_live_top_2");
    connect(leave, &QToolButton::clicked, this, &LiveAudioRoom::chooseLeave);
    row->addStretch(1);
    row->addWidget(minimise);
    row->addWidget(leave);
    // The member holds the barrier, not the gradient panel inside it, so hiding or deleting it
    // removes both, and eventFilter compares against it.
    m_morePanel = barrier;
    barrier->show();
    barrier->raise();
}

void LiveAudioRoom::closeMorePanel()
{
    if (QWidget *panel = m_morePanel.data()) {
        // Cleared first, so the panel can be opened again at once. The deletion waits because the
        // call may come from a button inside the panel or from the barrier's own event, and
        // destroying either during its event would crash.
        m_morePanel = nullptr;
        panel->hide();
        panel->deleteLater();
    }
}

bool LiveAudioRoom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_morePanel.data() && event->type() == QEvent::MouseButtonRelease)
        closeMorePanel();
    return QWidget::eventFilter(watched, event);
}

void LiveAudioRoom::chooseMinimize()
{
    closeMorePanel();
    minimize();
}

void LiveAudioRoom::chooseLeave()
{
    closeMorePanel();
    showLeaveDialog();
}

// ---- Leaving ----

void LiveAudioRoom::showLeaveDialog()
{
    // The dialog's action gets copies and a guarded controller pointer instead of the screen, so
    // it does not depend on the screen still being there.
    const bool owner = m_isOwner;
    const QPointer<LiveController> controller = m_controller;
    auto *dialog =
        new ConfirmDialog(owner ? S::current()->meeting_end_ask() : S::current()->meeting_leave_ask(),
                          [controller, owner]() -> QCoro::Task<bool> {
                              // Only the owner ends the meeting for everyone; anyone else leaves it.
                              if (controller)
                                  startDetached(owner ? controller->endLive() : controller->leaveRoom(),
                                                "LiveAudioRoom.leaveDialog");
                              // Leaving was started on its own, so the dialog gets its answer at
                              // once and does not wait for the room to close.
                              co_return true;
                          });
    dialog->setObjectName(QStringLiteral("liveLeaveDialog"));
    dialog->cancelButton()->setText(S::current()->cancel());
    dialog->confirmButton()->setText(S::current()->meeting_quit());
    startDetached(ConfirmDialog::show(this, dialog), "LiveAudioRoom.leaveDialog");
}

// ---- Minimised meeting ----

void LiveAudioRoom::minimize()
{
    LiveController *c = controller();
    // A second request while already minimised does nothing, so there is one floating window at
    // most.
    if (!c || c->isMinimized())
        return;
    QWidget *layer = floatingLayer(this);
    // Without a window to float over there would be no way back to the meeting.
    if (!layer)
        return;
    // Set before the screen goes, so the flag is already up when the destructor calls
    // detachScreen.
    c->setMinimized(true);
    // The window belongs to the layer and not to this screen, so it outlives it.
    auto *window = new FloatingRoomWindow(picture("icon_live_float_phone"), floatingText(), layer);
    window->setOffset(c->floatingOffset());
    // The window itself is the context and restore is static, since this screen no longer exists
    // when the tap comes.
    connect(window, &FloatingRoomWindow::clicked, window, [] { LiveAudioRoom::restore(); });
    // Each move is stored in the controller, so the next floating window starts where the last one
    // was left.
    connect(window, &FloatingRoomWindow::moved, c, &LiveController::setFloatingOffset);
    c->setFloatingEntry(window);
    leaveScreen();
}

void LiveAudioRoom::leaveScreen()
{
    // Normally the navigator takes the page out. Without one, or when removeRoute answers false,
    // the screen hides and deletes itself later, because the call can come from one of its own
    // signals.
    if (Navigator *navigator = Navigator::maybeOf(this); navigator && navigator->removeRoute(this))
        return;
    hide();
    deleteLater();
}

FloatingRoomWindow *LiveAudioRoom::floatingWindow()
{
    LiveController *c = LiveController::instance();
    // Null without a controller, without an entry, or when the entry is another kind of widget.
    return c ? qobject_cast<FloatingRoomWindow *>(c->floatingEntry()) : nullptr;
}

void LiveAudioRoom::restore()
{
    LiveController *c = LiveController::instance();
    if (!c || !c->isMinimized())
        return;
    Navigator *root = Navigator::root();
    // Leaves before anything is changed, so the floating window stays and can be tapped again.
    if (!root)
        return;
    c->setMinimized(false);
    if (QWidget *window = c->floatingEntry()) {
        // The controller forgets the window before it goes, so floatingWindow no longer answers
        // with it.
        c->setFloatingEntry(nullptr);
        // A tap on the window restores: it goes once its own event is over.
        window->hide();
        window->deleteLater();
    }
    const QString roomNo = c->roomNo();
    // An empty room number becomes no value, which the constructor turns back into empty text for
    // attachScreen. The new screen attaches itself while it is constructed, before the navigator
    // shows it.
    root->pushPage(new LiveAudioRoom(
        c->isOwner(), roomNo.isEmpty() ? std::nullopt : std::optional<QString>(roomNo), c->roomCode()));
}

} // namespace voice_live
