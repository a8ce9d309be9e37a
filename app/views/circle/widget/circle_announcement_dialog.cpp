#include "app/views/circle/widget/circle_announcement_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/theme/theme_manager.h"

CircleAnnouncementDialog::CircleAnnouncementDialog(const QString &content, QWidget *parent)
    : CircleInfoDialog(QStringLiteral("圈子公告"), true, parent)
{
    setObjectName(QStringLiteral("CircleAnnouncementDialog"));
    m_content = new QLabel(content.isEmpty() ? QStringLiteral("暂无公告") : content, this);
    m_content->setObjectName(QStringLiteral("circleAnnouncementText"));
    m_content->setTextFormat(Qt::PlainText);
    m_content->setWordWrap(true);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_content->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                                 .arg(ThemeManager::currentOrFallbackTheme().onSurface.name()));
    body()->addWidget(m_content);
    fitBody();
}
