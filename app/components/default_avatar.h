#pragma once

#include <QImage>
#include <QSize>

class QPainter;
class QRect;

// The built-in default avatar: a neutral head-and-shoulders figure, drawn by the app itself.
class DefaultAvatar {
public:
    static constexpr const char *assetPath = "assets/images/avatar/default_avatar.png";
    // The picture at its natural size (square).
    static const QImage &image();
    // Paints it scaled to cover `box` (cropped, not distorted).
    static void paintCover(QPainter &painter, const QRect &box);
};
