#pragma once

#include "app/views/circle/widget/circle_info_dialog.h"

// A circle's announcement, or "暂无公告" when it has none.
class CircleAnnouncementDialog : public CircleInfoDialog {
    Q_OBJECT
public:
    explicit CircleAnnouncementDialog(const QString &content, QWidget *parent = nullptr);

    QLabel *contentLabel() const { return m_content; }

private:
    QLabel *m_content = nullptr;
};
