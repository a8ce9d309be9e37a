#pragma once

#include <QWidget>

#include "app/views/voice_live/entity/mic_information.h"

class QLabel;

namespace voice_live {

class LiveController;

// What a tap on a seat does, first match: a manager on a free seat manages it, an occupied seat shows its
// holder, an unlocked seat is taken (or moved to), anything else is locked. Flags count only when exactly
// true or false, so the placeholder seats before the first load answer "locked", managers' taps too.
enum class SeatTap { manage, person, take, locked };
SeatTap seatTapFor(bool manager, const MicInformation &seat);

// Runs a seat tap on the room screen `screen`.
void tapSeat(QWidget *screen, LiveController *controller, const MicInformation &seat);

// A seat's management controls: lock, mute, clear, take (admins) and invite. `compact`: the row alone,
// embedded in another sheet which closes with it.
class DialogMicSetView : public QWidget {
    Q_OBJECT
public:
    DialogMicSetView(MicInformation seat, LiveController *controller, bool compact,
                     QWidget *parent = nullptr);

    // The labels of the controls, in order.
    QStringList labels() const;
    // Taps the control labelled `label`; false when there is none.
    bool tap(const QString &label);

signals:
    // The control's work is started and the sheet is done.
    void closeRequested();

private:
    void close();
    void act(const QString &icon);

    MicInformation m_seat;
    LiveController *m_controller;
    bool m_compact;
    QList<QPair<QString, QWidget *>> m_controls; // label, control
};

// The invitation to a seat from a manager: take it or let it go.
class DialogInviteMicView : public QWidget {
    Q_OBJECT
public:
    DialogInviteMicView(QString inviterNickName, QString micId, LiveController *controller,
                        QWidget *parent = nullptr);
    QString text() const;
    void accept();
    void decline();

private:
    QString m_micId;
    LiveController *m_controller;
    QLabel *m_text = nullptr;
};

} // namespace voice_live
