#pragma once

#include <functional>
#include <optional>

#include <QColor>

class NoteDetailsImageVm;
class QPushButton;
class QString;
class QToolButton;
class QWidget;
struct DynamicsDetailEntity;

// What the post page and the circle post page share around their comments and their bottom bar.
namespace post_page_parts {

// Whether the signed-in user wrote `post`.
bool isOwnPost(const std::optional<DynamicsDetailEntity> &post);
// The bar's comment prompt: signed in, the composer opens for a new top-level comment (a draft is kept).
void composeNewComment(QWidget *page, NoteDetailsImageVm *vm);

// The bar's collect button: the post's collect state flips at the service, then `answered` runs while `page`
// is still there.
void toggleCollect(QWidget *page, NoteDetailsImageVm *vm, std::function<void()> answered);

// The bar's rounded comment prompt with `text`.
QPushButton *commentPrompt(const QString &text, const QString &objectName, QWidget *bar);
// A flat text button of the bar.
QToolButton *barButton(const QString &objectName, QWidget *parent);
// A bar button's picture and count: the icon-font `glyph` in `colour` (the theme's text colour when none)
// beside `count`. The glyph is kept in the button's "glyph" property.
void setBarCount(QToolButton *button, int glyph, std::optional<QColor> colour, const QString &count);
// The collect button of a post page: a filled star in `starColour` while collected, else the outline.
void setCollectCount(QToolButton *button, bool collected, const QColor &starColour, const QString &count);

} // namespace post_page_parts
