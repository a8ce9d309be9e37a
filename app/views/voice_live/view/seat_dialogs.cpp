/*
 * Turns a tap on a room seat into an action and builds the sheets for it. tapSeat asks seatTapFor
 * what the tap means, then opens a sheet, starts a seat change or shows a toast. DialogMicSetView
 * builds its controls from its copy of the seat and routes clicks through act(), which starts
 * controller work detached, so the sheet can close before the outcome is known.
 * DialogInviteMicView answers an invitation and then closes itself.
 */
#include "app/views/voice_live/view/seat_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/live_picture.h"
#include "l10n/s.h"

namespace voice_live {

namespace {

// A missing id, an empty one and the literal text "null" all count as nobody, so such a seat is
// free here.
bool occupied(const MicInformation &seat)
{
    const QString holder = seat.userId.value_or(QString());
    return !holder.isEmpty() && holder != QLatin1String("null");
}

// Pops only when `entry` is itself on top: pop() takes no target, so with another sheet above it
// that one would close instead. Without a navigator nothing happens.
void popIfTop(QWidget *entry)
{
    Navigator *navigator = Navigator::maybeOf(entry);
    if (navigator && navigator->topWidget() == entry)
        navigator->pop();
}

} // namespace

SeatTap seatTapFor(bool manager, const MicInformation &seat)
{
    // Comes before the lock check, so a manager tapping a free locked seat gets the controls that
    // can unlock it, where others get `locked`.
    if (manager && seat.isSomeoneOnMic == false)
        return SeatTap::manage;
    if (occupied(seat))
        return SeatTap::person;
    if (seat.isLock == false)
        return SeatTap::take;
    return SeatTap::locked;
}

void tapSeat(QWidget *screen, LiveController *c, const MicInformation &seat)
{
    if (!c)
        return;
    switch (seatTapFor(c->isManagerMe(), seat)) {
    case SeatTap::manage: {
        auto *sheet = new DialogMicSetView(seat, c, false);
        startDetached(Navigator::showBottomSheet(screen, sheet), "DialogMicSetView");
        return;
    }
    case SeatTap::person: {
        auto *sheet = new DialogRoomPeopleAdminView(c, seat.userId.value_or(QString()),
                                                    seat.nickName.value_or(QString()),
                                                    seat.micId.value_or(QString()), seat);
        startDetached(Navigator::showBottomSheet(screen, sheet), "DialogRoomPeopleAdminView");
        return;
    }
    case SeatTap::take:
        // A user who already has a seat (myMic() is set) moves with 3; one without takes the seat
        // with 1.
        startDetached(c->setSeat(c->myUserId(), c->myMic() ? 3 : 1, seat.micId.value_or(QString()), true),
                      "LiveController.setSeat");
        return;
    case SeatTap::locked:
        c->showToast(S::current()->voice_live_seat_locked());
        return;
    }
}

// `compact` gives a bare transparent row 65 high, otherwise a black sheet 150 high with a title.
// The seat is held by value, so labels and later decisions in act() reflect it as it was when the
// sheet was built.
DialogMicSetView::DialogMicSetView(MicInformation seat, LiveController *controller, bool compact,
                                   QWidget *parent)
    : QWidget(parent), m_seat(std::move(seat)), m_controller(controller), m_compact(compact)
{
    setObjectName(QStringLiteral("dialogMicSetView"));
    // A plain QWidget subclass paints no style sheet background without this attribute; the #name
    // selector keeps that background off the children.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(compact ? QStringLiteral("#dialogMicSetView{background:transparent;}")
                          : QStringLiteral("#dialogMicSetView{background:black;}"));
    setFixedHeight(compact ? 65 : 150);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, compact ? 0 : 15, 0, compact ? 0 : 15);
    column->setSpacing(15);
    if (!compact) {
        const QString micId = m_seat.micId.value_or(QStringLiteral("1"));
        auto *title = new QLabel(S::current()->live_mic_set_title(micId), this);
        title->setObjectName(QStringLiteral("micSetTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("color:white;font-size:16px;background:transparent;"));
        column->addWidget(title);
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    column->addLayout(row);
    column->addStretch(1);

    QList<QPair<QString, QString>> items; // icon, label
    // The icon name doubles as the key for act(), since labels vary with the seat's state and the
    // language. An unset flag is not equal to true, so it gets the same label as false.
    items.append({QStringLiteral("icon_mic_set_1"),
                  m_seat.isLock == true ? S::current()->voice_live_unlock_seat() : S::current()->live_mic_set_tip_1()});
    items.append({QStringLiteral("icon_mic_set_2"),
                  m_seat.isMute == true ? S::current()->voice_live_unmute_seat() : S::current()->live_mic_set_tip_2()});
    items.append({QStringLiteral("icon_mic_set_3"), S::current()->live_mic_set_tip_3()});
    // Slotted in before the invite control, so for admins the icon numbers run 1, 2, 3, 5, 4.
    if (m_controller && m_controller->isAdmin())
        items.append({QStringLiteral("icon_mic_set_5"), S::current()->voice_live_take_seat()});
    items.append({QStringLiteral("icon_mic_set_4"), S::current()->live_mic_set_tip_4()});
    for (const auto &[icon, label] : items) {
        auto *button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(QIcon(livePicture(icon, QSize(28, 28))));
        button->setIconSize(QSize(28, 28));
        button->setText(label);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setStyleSheet(
            QStringLiteral("QToolButton{border:none;background:transparent;color:white;font-size:12px;}"));
        connect(button, &QToolButton::clicked, this, [this, i = icon] { act(i); });
        row->addWidget(button, 1);
        m_controls.append({label, button});
    }
}

QStringList DialogMicSetView::labels() const
{
    QStringList out;
    for (const auto &control : m_controls)
        out << control.first;
    return out;
}

// click() emits clicked at once, so act() has run when this returns. True means only that a
// control was found; the action may have ended in a toast.
bool DialogMicSetView::tap(const QString &label)
{
    for (const auto &control : m_controls) {
        if (control.first == label) {
            static_cast<QToolButton *>(control.second)->click();
            return true;
        }
    }
    return false;
}

// Emits first so that a host can react, then pops only the standalone sheet; a compact row is
// embedded and leaves closing to its host.
void DialogMicSetView::close()
{
    emit closeRequested();
    if (!m_compact)
        popIfTop(this);
}

// Whether the seat is taken is judged from the stored copy. A refused action shows a toast and
// returns before close(), leaving the sheet open for another choice.
void DialogMicSetView::act(const QString &icon)
{
    LiveController *c = m_controller;
    if (!c)
        return;
    const QString micId = m_seat.micId.value_or(QString());
    const QString holder = m_seat.userId.value_or(QString());
    const bool taken = occupied(m_seat);
    if (icon == QLatin1String("icon_mic_set_1")) {
        // Toggles by the stored flag: a locked seat sends 2, an unlocked or unset one sends 1.
        startDetached(c->lockSeat(m_seat.isLock == true ? 2 : 1, micId), "LiveController.lockSeat");
        close();
    } else if (icon == QLatin1String("icon_mic_set_2")) {
        startDetached(c->lockMic(holder, m_seat.isMute == true ? 2 : 1, micId), "LiveController.lockMic");
        close();
    } else if (icon == QLatin1String("icon_mic_set_3")) {
        // Clearing has to name the holder in setSeat, so a free seat is answered with a toast.
        if (!taken) {
            c->showToast(S::current()->voice_live_seat_empty());
            return;
        }
        startDetached(c->setSeat(holder, 2, micId, false, 1), "LiveController.setSeat");
        close();
    } else if (icon == QLatin1String("icon_mic_set_5")) {
        if (taken) {
            c->showToast(S::current()->voice_live_seat_taken());
            return;
        }
        startDetached(c->setSeat(c->myUserId(), c->myMic() ? 3 : 1, micId, true), "LiveController.setSeat");
    } else if (icon == QLatin1String("icon_mic_set_4")) {
        if (taken) {
            c->showToast(S::current()->voice_live_seat_occupied());
            return;
        }
        // The list closes once someone is invited; this sheet stays.
        auto list = std::make_shared<QPointer<DialogAudienceListView>>();
        // The callback runs later, when someone is picked, so it watches the controller through a
        // QPointer and gives up if it is gone.
        const QPointer<LiveController> controller(c);
        // The callback needs the list sheet, whose address is unknown until the constructor
        // returns. It therefore captures a shared slot, filled below before the sheet is shown;
        // the QPointer inside reads null once the list is deleted.
        auto *sheet = new DialogAudienceListView(
            c, DialogAudienceListView::invite, [list, controller, micId](const QString &userId) {
                if (!controller)
                    return;
                startDetached(controller->inviteUser(userId, micId), "LiveController.inviteUser");
                controller->showToast(S::current()->voice_live_invite_sent());
                if (DialogAudienceListView *open = list->data()) {
                    if (Navigator *navigator = Navigator::maybeOf(open))
                        navigator->removeRoute(open);
                }
            });
        *list = sheet;
        startDetached(Navigator::showBottomSheet(this, sheet), "DialogAudienceListView");
    }
}

DialogInviteMicView::DialogInviteMicView(QString inviterNickName, QString micId, LiveController *controller,
                                         QWidget *parent)
    : QWidget(parent), m_micId(std::move(micId)), m_controller(controller)
{
    setObjectName(QStringLiteral("dialogInviteMicView"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#dialogInviteMicView{background:white;border-radius:10px;}"));
    setFixedSize(280, 140);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 24, 20, 16);
    m_text = new QLabel(S::current()->voice_live_invited_to_seat(inviterNickName), this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color:#333333;font-size:16px;background:transparent;"));
    column->addWidget(m_text, 1);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *cancel = new QPushButton(S::current()->cancel(), this);
    auto *take = new QPushButton(S::current()->voice_live_take_seat(), this);
    cancel->setStyleSheet(QStringLiteral(
        "QPushButton{background:#F2F2F2;color:#666666;border:none;border-radius:18px;min-height:36px;}"));
    take->setStyleSheet(QStringLiteral(
        "QPushButton{background:#0063FF;color:white;border:none;border-radius:18px;min-height:36px;}"));
    row->addWidget(cancel, 1);
    row->addWidget(take, 1);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &DialogInviteMicView::decline);
    connect(take, &QPushButton::clicked, this, &DialogInviteMicView::accept);
}

QString DialogInviteMicView::text() const
{
    return m_text->text();
}

// The sheet closes as soon as the request is started, whatever its outcome; without a controller
// it just closes.
void DialogInviteMicView::accept()
{
    if (LiveController *c = m_controller)
        startDetached(c->setSeat(c->myUserId(), 1, m_micId, false, 2), "LiveController.setSeat");
    popIfTop(this);
}

// Nothing is sent to the controller, so the inviter gets no answer from here.
void DialogInviteMicView::decline()
{
    popIfTop(this);
}

} // namespace voice_live
