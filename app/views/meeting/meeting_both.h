#pragma once

#include <QWidget>

#include "app/views/voice_live/entity/room_info_entity.h"

class QLabel;
class QPushButton;

// "会议纪要": the minutes of one meeting, selectable, with "复制" copying them whole.
class MeetingBoth : public QWidget {
    Q_OBJECT
public:
    explicit MeetingBoth(voice_live::RoomInfoEntity meeting, QWidget *parent = nullptr);

    // Copies the minutes; nothing (and no toast) when there are none.
    void copySummary();

    QLabel *headingLabel() const { return m_heading; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *summaryLabel() const { return m_summary; }
    QPushButton *copyButton() const { return m_copy; }

private:
    voice_live::RoomInfoEntity m_meeting;
    QLabel *m_heading = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_copy = nullptr;
};
