#pragma once

#include <QString>

#include <functional>

class CirclePostDelegate;
class CirclePostModel;
class QAbstractItemView;
class QModelIndex;
class QWidget;
struct DynamicsDetailEntity;

// What a tap on a circle post card does, for both variants: the card itself and its text open the post,
// the avatar the author, the more button the action sheet, a picture the viewer, the chips the circle or
// the topic, the bar's buttons like, open and share, the arrow of a pinned card folds it.
class CirclePostActions {
public:
    // Opens a person's posts page for the author of a circle-home card.
    using AuthorPageOpener = std::function<void(QWidget *context, const QString &uid)>;

    // Routes the delegate's taps on `view` to handle() and repaints the view when pictures arrive.
    static void attach(QAbstractItemView *view, CirclePostModel *model, CirclePostDelegate *delegate,
                       int srcFrom = 0);
    static void handle(QWidget *context, CirclePostModel *model, const CirclePostDelegate &delegate, int row,
                       const QString &region, int srcFrom = 0);

    // Opens what a tap on the card opens (nothing for some feed cards; see CirclePostDelegate::opens).
    static void openPost(QWidget *context, const DynamicsDetailEntity &post, bool home, bool detail = false);

    // The person page comes with its own feature, which installs its opener here.
    static void setAuthorPageOpener(AuthorPageOpener opener);
};
