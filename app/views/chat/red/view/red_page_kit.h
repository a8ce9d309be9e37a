#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QWidget;
class RowAvatarCache;
class RowDelegate;
struct AppTheme;

// The pieces the red-packet pages share.
namespace red_page_kit {

// The red of the packets: tabs, buttons, the detail's top.
inline const QColor kRed = QColor::fromRgba(0xFFF25542);
inline const QColor kGrey = QColor::fromRgba(0xFF999999);
inline const QColor kGold = QColor::fromRgba(0xFFD9A441);

// A plain-text label of the pixel size and colour.
QLabel *label(const QString &objectName, int pixelSize, const QColor &colour, QWidget *parent,
              bool bold = false);

// A row of checkable tabs, one per label, named `namePrefix` + index; a tap runs `tapped` with the index.
QHBoxLayout *tabRow(const QStringList &labels, const QString &namePrefix, const AppTheme &theme,
                    QWidget *owner, QList<QPushButton *> &tabs, const std::function<void(int)> &tapped);

// A painted-row list on the theme's card colour, its rows repainted as their avatars arrive.
void setUpRowList(QListView *list, const QString &objectName, const AppTheme &theme,
                  QAbstractItemModel *model, RowDelegate *delegate, RowAvatarCache *avatars);

} // namespace red_page_kit
