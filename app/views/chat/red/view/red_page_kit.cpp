/*
 * Holds the widget set-up the red-packet pages share: labels, tab rows and row lists. The
 * functions keep no state; they build or configure objects and leave the selection and the data to
 * the caller.
 */
#include "app/views/chat/red/view/red_page_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "app/components/list/row_delegate.h"
#include "app/theme/app_theme.h"
#include "app/views/contact/widget/row_avatar_cache.h"

// Text is left for the caller to set. It is shown as plain text, so a name containing markup
// appears literally.
QLabel *red_page_kit::label(const QString &objectName, int pixelSize, const QColor &colour, QWidget *parent,
                            bool bold)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// The buttons belong to owner, but the layout has no parent until the caller installs it. Buttons
// are appended to tabs, which should be empty at the start if its indexes are to match the labels.
QHBoxLayout *red_page_kit::tabRow(const QStringList &labels, const QString &namePrefix, const AppTheme &theme,
                                  QWidget *owner, QList<QPushButton *> &tabs,
                                  const std::function<void(int)> &tapped)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *tab = new QPushButton(labels.at(i), owner);
        // A prefix of "redRecordTab" gives "redRecordTab0", "redRecordTab1" and so on.
        tab->setObjectName(namePrefix + QString::number(i));
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedHeight(44);
        // The unchecked state has a transparent border of the same 2 pixels, so the text does not
        // jump when a tab is checked.
        tab->setStyleSheet(
            QStringLiteral(
                "QPushButton{border:none;border-bottom:2px solid transparent;background:transparent;"
                "font-size:15px;color:%1;}"
                "QPushButton:checked{color:%2;border-bottom:2px solid %2;font-weight:bold;}")
                .arg(theme.onSurface.name(), kRed.name()));
        // The callback is copied, as the reference may be gone by the time of a click.
        QObject::connect(tab, &QPushButton::clicked, owner, [tapped, i] { tapped(i); });
        row->addWidget(tab, 1);
        tabs << tab;
    }
    return row;
}

void red_page_kit::setUpRowList(QListView *list, const QString &objectName, const AppTheme &theme,
                                QAbstractItemModel *model, RowDelegate *delegate, RowAvatarCache *avatars)
{
    list->setObjectName(objectName);
    list->setFrameShape(QFrame::NoFrame);
    // Lets the view take one row's size for all, so the delegate must give every row the same
    // height.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, theme.card);
    pal.setColor(QPalette::Text, theme.onSurface);
    list->setPalette(pal);
    // The view takes ownership of neither the delegate nor the model; the caller must keep both
    // alive.
    list->setItemDelegate(delegate);
    list->setModel(model);
    // An avatar that arrives late repaints the visible rows, with no change to the model.
    QObject::connect(avatars, &RowAvatarCache::loaded, list->viewport(), qOverload<>(&QWidget::update));
}
