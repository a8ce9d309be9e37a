/*
 * Holds what the one-field profile editors share: the page frame, the counter label and the save
 * sequence. An editor first calls buildEditorPageFrame, adds its content to the returned column
 * below the bar, and connects the returned save button itself. Its save() then passes its own
 * flag, text and request to saveEditor, which runs the checks, awaits the reply and closes the
 * page.
 */
#include "app/views/my/editor_page_frame.h"

#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/http/base_response.h"
#include "app/router/navigator.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/text_toast.h"
#include "l10n/s.h"

EditorPageFrame buildEditorPageFrame(QWidget *pageWidget, const QString &title, const QString &saveObjectName)
{
    // Without auto fill a child widget does not paint its Window colour, so the palette change
    // below would not show.
    pageWidget->setAutoFillBackground(true);
    QPalette pal = pageWidget->palette();
    pal.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    pageWidget->setPalette(pal);

    EditorPageFrame frame;
    // The layout is installed on pageWidget itself, so the page must not have one already.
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

QLabel *buildEditorCounter(const QString &objectName, QWidget *parent)
{
    auto *counter = new QLabel(parent);
    counter->setObjectName(objectName);
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    font_scale::tag(counter, 13);
    QPalette pal = counter->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(0x99, 0x99, 0x99));
    counter->setPalette(pal);
    counter->setStyleSheet(QStringLiteral("color:#999999;"));
    return counter;
}

QCoro::Task<void> saveEditor(QWidget *page, bool *saving, QString value, QString emptyTip,
                             std::function<QCoro::Task<BaseResponse>(QString)> update)
{
    // A click during a running save ends here, so at most one request runs per flag.
    if (*saving)
        co_return;
    if (value.isEmpty()) {
        TextToast::show(page, emptyTip);
        co_return;
    }
    // Taken before the await, because the page may be destroyed while the request runs; `page` and
    // `saving` may be used again only after this pointer has been checked.
    const QPointer<QWidget> self(page);
    *saving = true;
    auto updating = update(std::move(value));
    const BaseResponse response = co_await std::move(updating);
    // The flag lives in the page: untouched once it is gone.
    if (!self)
        co_return;
    *saving = false;
    // The flag is already cleared here, so a refused save does not block the next click.
    if (!response.isSuccess())
        co_return;
    if (Navigator *nav = Navigator::maybeOf(page))
        nav->removeRoute(page);
}
