#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace voice_live {

// The resource path of the room picture `name` (":/assets/images/live/<name>.svg").
QString livePicturePath(const QString &name);
// A room picture drawn at `size`, `ratio` device pixels to the pixel; transparent around the drawing.
QPixmap livePicture(const QString &name, QSize size, qreal ratio = 2.0);

} // namespace voice_live
