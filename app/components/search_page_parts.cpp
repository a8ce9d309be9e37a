/*
 * Builds the back button, the cancel text and the result list with their fixed look and object
 * names. Each function returns a new widget that belongs to the given parent; the caller connects
 * it and places it.
 */
#include "app/components/search_page_parts.h"

#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QToolButton>

namespace search_page_parts {

QToolButton *backButton(const QIcon &icon, QWidget *parent)
{
    auto *back = new QToolButton(parent);
    back->setObjectName(QStringLiteral("back"));
    back->setAutoRaise(true);
    back->setIcon(icon);
    back->setIconSize(QSize(20, 20));
    back->setFixedSize(50, 40);
    back->setCursor(Qt::PointingHandCursor);
    return back;
}

QLabel *cancelLabel(const QString &text, QWidget *parent)
{
    auto *cancel = new QLabel(QStringLiteral("   ") + text + QStringLiteral("    "), parent);
    cancel->setObjectName(QStringLiteral("cancel"));
    // The text stays literal even if it holds markup.
    cancel->setTextFormat(Qt::PlainText);
    // A widget's palette can only be read in place, so a copy is changed and set back.
    QPalette palette = cancel->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x63, 0xFF));
    cancel->setPalette(palette);
    cancel->setCursor(Qt::PointingHandCursor);
    return cancel;
}

QListView *resultList(QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setObjectName(QStringLiteral("results"));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view may take one row's size for all rows, which spares measuring a long list.
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    return list;
}

} // namespace search_page_parts
