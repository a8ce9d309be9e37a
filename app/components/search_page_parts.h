#pragma once

class QIcon;
class QLabel;
class QListView;
class QString;
class QToolButton;
class QWidget;

// The parts the people search pages share: the bar's back button and cancel text, and the result list.
namespace search_page_parts {

// 50 x 40, the icon at 20 pixels, named "back".
QToolButton *backButton(const QIcon &icon, QWidget *parent);
// `text` with three blanks before and four after, in the accent blue, named "cancel"; the page closes on
// its release (the label has no click of its own).
QLabel *cancelLabel(const QString &text, QWidget *parent);
// No frame, no selection, rows of one height, the hover tracked; named "results".
QListView *resultList(QWidget *parent);

} // namespace search_page_parts
