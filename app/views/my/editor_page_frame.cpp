#include "app/views/my/editor_page_frame.h"

#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

EditorPageFrame buildEditorPageFrame(QWidget *pageWidget, const QString &title, const QString &saveObjectName)
{
    pageWidget->setAutoFillBackground(true);
    QPalette pal = pageWidget->palette();
    pal.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    pageWidget->setPalette(pal);

    EditorPageFrame frame;
    frame.page = new QVBoxLayout(pageWidget);
    frame.page->setContentsMargins(0, 0, 0, 0);
    frame.page->setSpacing(0);
    frame.navBar = new FNavBar(title, pageWidget);
    frame.save = new QPushButton(S::current()->save(), frame.navBar);
    frame.save->setObjectName(saveObjectName);
    frame.save->setFlat(true);
    frame.save->setCursor(Qt::PointingHandCursor);
    frame.save->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                             "padding:0 12px;}")
                                  .arg(theme_constants::accentColor.name()));
    font_scale::tag(frame.save, 16);
    frame.navBar->setActions({frame.save});
    frame.page->addWidget(frame.navBar);
    return frame;
}
