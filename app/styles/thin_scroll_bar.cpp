/*
 * Fills a Qt style sheet template with the thumb's colour channels. Alpha is inserted as 0 to 255,
 * so a translucent thumb stays translucent; the 2px radius is half the 4px width, which rounds the
 * ends fully.
 */
#include "app/styles/thin_scroll_bar.h"

#include <QColor>

QString thinScrollBarStyle(const QColor &thumb)
{
    return QStringLiteral(
               "QScrollBar:vertical{width:4px;background:transparent;border:none;margin:0;}"
               "QScrollBar::handle:vertical{background:rgba(%1,%2,%3,%4);border-radius:2px;min-height:24px;}"
               "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;border:none;"
               "background:none;}"
               "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}")
        .arg(thumb.red())
        .arg(thumb.green())
        .arg(thumb.blue())
        .arg(thumb.alpha());
}
