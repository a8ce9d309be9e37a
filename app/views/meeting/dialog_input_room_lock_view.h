#pragma once

#include <QString>

#include <functional>

#include "app/views/meeting/meeting_dialog_frame.h"

class QLineEdit;

// Asks for a locked meeting's password. The text goes to `onConfirm` exactly as typed (blanks and the
// empty text included), then the dialog closes. The field hides what is typed and takes at most
// kMaxLength characters.
class DialogInputRoomLockView : public MeetingDialogFrame {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 10;
    // The dialog never grows past this share of the window's height; its content scrolls instead.
    static constexpr double kMaxHeightShare = 0.8;

    explicit DialogInputRoomLockView(std::function<void(const QString &)> onConfirm,
                                     QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    void confirm();

private:
    std::function<void(const QString &)> m_onConfirm;
    QLineEdit *m_field = nullptr;
};
