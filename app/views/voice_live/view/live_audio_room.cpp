#include "app/views/voice_live/view/live_audio_room.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"

LiveAudioRoom::LiveAudioRoom(bool isOwner, std::optional<QString> roomNo, QString roomCode, QWidget *parent)
    : QWidget(parent), m_isOwner(isOwner), m_roomNo(std::move(roomNo)), m_roomCode(std::move(roomCode))
{
    setObjectName(QStringLiteral("LiveAudioRoom"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new FNavBar(QStringLiteral("会议"), this));
    auto *code = new QLabel(m_roomCode, this);
    code->setObjectName(QStringLiteral("liveAudioRoomCode"));
    code->setTextFormat(Qt::PlainText);
    code->setAlignment(Qt::AlignCenter);
    column->addWidget(code, 1);
}
