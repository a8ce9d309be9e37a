#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace cropped_picture {

// A picture file the user picks and crops on the crop page opened for `context`, written to a new
// temporary ".jpg" file whose path is answered; the caller removes it once uploaded. The desktop has no
// camera picker, so every avatar source picks a file. Empty when nothing was picked, the file cannot be
// read, the crop page was left without a crop, the picture cannot be written, or `context` went meanwhile.
QCoro::Task<QString> pickAndCrop(QWidget *context);

} // namespace cropped_picture
