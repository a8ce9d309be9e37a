#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/dynamics/views/publish_notes.h"

class QWidget;

// The steps a moments page and the circle tab run when a circle post starts from picked media: the file
// dialog for up to nine pictures or one video alone, the size of each pick, and for one .mp4 video its
// first frame as the cover.
namespace circle_publish {

inline constexpr int kMaxPictures = 9;

// What opens the circle post editor; none when nothing was picked, the pick was refused, or `page` closed
// before the steps ended. The cover of a video travels in `file`.
QCoro::Task<std::optional<PublishNotesArguments>> pickMedia(QWidget *page);

// pickMedia, then the circle post editor opened from `page` while it is still there.
QCoro::Task<void> pickAndPublish(QWidget *page);

// Where the first frame comes from; by default the video layer's. Tests put their own.
using FrameExtractor = std::function<QCoro::Task<std::optional<QString>>(const QString &video)>;
void setFrameExtractor(FrameExtractor extractor);

} // namespace circle_publish
