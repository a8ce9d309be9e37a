/*
 * Builds a small password dialog from the shared meeting frame: a title, one masked field and a
 * confirm button. The button and the Enter key both lead to confirm, which hands over the text and
 * then closes the dialog.
 */
#include "app/views/meeting/dialog_input_room_lock_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/s.h"

DialogInputRoomLockView::DialogInputRoomLockView(std::function<void(const QString &)> onConfirm,
                                                 QWidget *parent)
    : MeetingDialogFrame(parent), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("DialogInputRoomLockView"));
    setMaxHeightShare(kMaxHeightShare);
    addTitle(S::current()->meeting_password_hint(), Qt::AlignCenter);
    m_field = addField(S::current()->meeting_password_hint(), QStringLiteral("roomLockPassword"));
    QFont hintFont = m_field->font();
    hintFont.setPixelSize(13);
    m_field->setFont(hintFont);
    m_field->setMaxLength(kMaxLength);
    // Shown over the whole window, a meeting password must not be readable by anyone looking on.
    m_field->setEchoMode(QLineEdit::Password);
    QPushButton *sure = addButton(S::current()->sure(), QStringLiteral("roomLockSure"));
    connect(sure, &QPushButton::clicked, this, &DialogInputRoomLockView::confirm);
    connect(m_field, &QLineEdit::returnPressed, this, &DialogInputRoomLockView::confirm);
}

void DialogInputRoomLockView::confirm()
{
    // An empty callback is allowed and just closes the dialog. The callback runs while the dialog
    // is still open and must not destroy it, because dismiss is called on this object afterwards.
    if (m_onConfirm)
        m_onConfirm(m_field->text());
    dismiss();
}
