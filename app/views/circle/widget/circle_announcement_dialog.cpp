/*
 * Fills the shared info dialog with one selectable, wrapping text, or a stock line when the
 * announcement is empty.
 */
#include "app/views/circle/widget/circle_announcement_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/theme/theme_manager.h"
#include "l10n/s.h"

CircleAnnouncementDialog::CircleAnnouncementDialog(const QString &content, QWidget *parent)
    : CircleInfoDialog(S::current()->circle_notice_title(), true, parent)
{
    setObjectName(QStringLiteral("CircleAnnouncementDialog"));
    m_content = new QLabel(content.isEmpty() ? S::current()->no_notice() : content, this);
    m_content->setObjectName(QStringLiteral("circleAnnouncementText"));
    // Markup in the announcement is shown as typed instead of being rendered.
    m_content->setTextFormat(Qt::PlainText);
    m_content->setWordWrap(true);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_content->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                                 .arg(ThemeManager::currentOrFallbackTheme().onSurface.name()));
    body()->addWidget(m_content);
    // Comes last because it measures the body with the text in it.
    fitBody();
}
