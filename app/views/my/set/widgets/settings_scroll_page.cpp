/*
 * Builds a page as a fixed navigation bar over a scrolling region. The constructor prepares one
 * content widget with its column, and the region gets a builder that wraps this widget in a scroll
 * area. Subclasses then add their rows to that column.
 */
#include "app/views/my/set/widgets/settings_scroll_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"

SettingsScrollPage::SettingsScrollPage(const QString &title, QMargins margins, QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(pal);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(title, this);
    page->addWidget(m_navBar);

    // Created without a parent: it belongs to the scroll area once the builder passes it to
    // setWidget().
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("settingsScrollContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(margins);
    m_column->setSpacing(0);
    QWidget *content = m_content;
    m_region = new DesktopScrollRegion(
        [content](QWidget *, QScrollBar *) {
            auto *area = new QScrollArea;
            area->setFrameShape(QFrame::NoFrame);
            // The content follows the viewport's width, so the rows stretch with the window
            // instead of keeping their hinted width.
            area->setWidgetResizable(true);
            area->viewport()->setAutoFillBackground(false);
            content->setAutoFillBackground(false);
            area->setWidget(content);
            return area;
        },
        this);
    // The stretch gives the region all the height the navigation bar leaves.
    page->addWidget(m_region, 1);
}

QString SettingsScrollPage::title() const
{
    return m_navBar->title();
}
