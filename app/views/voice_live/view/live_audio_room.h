#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// The meeting room screen's shell: it names the room by its code. The room screen proper (seats, chat,
// audience, the controller's connection) replaces it; the constructor is the one the meeting entry
// points open it with.
class LiveAudioRoom : public QWidget {
    Q_OBJECT
public:
    LiveAudioRoom(bool isOwner, std::optional<QString> roomNo, QString roomCode, QWidget *parent = nullptr);

    bool isOwner() const { return m_isOwner; }
    std::optional<QString> roomNo() const { return m_roomNo; }
    QString roomCode() const { return m_roomCode; }

private:
    bool m_isOwner = false;
    std::optional<QString> m_roomNo;
    QString m_roomCode;
};
