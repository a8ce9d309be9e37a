/*
 * Prepares a page widget: names it, colours it through its palette and installs the column with
 * the app bar as first item; callers append their content to the returned column.
 */
#include "app/views/my/wallet_page_frame.h"

#include <QVBoxLayout>
#include <QWidget>

#include "app/components/f_nav_bar.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"

namespace wallet_page_frame {

Frame setUp(QWidget *page, const QString &objectName, const QString &title)
{
    page->setObjectName(objectName);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    palette.setColor(QPalette::WindowText, theme.onSurface);
    page->setPalette(palette);
    Frame frame;
    // The page must not have a layout yet; this one becomes its layout and is owned by it.
    frame.column = new QVBoxLayout(page);
    frame.column->setContentsMargins(0, 0, 0, 0);
    frame.column->setSpacing(0);
    frame.navBar = new FNavBar(title, page);
    frame.navBar->setCenterTitle(true);
    frame.column->addWidget(frame.navBar);
    return frame;
}

} // namespace wallet_page_frame
