#pragma once

class QFont;
class QPainter;
class QRect;
class QString;

// What a card shows in place of a picture that failed (or has no address): a grey picture icon above
// `text`, centred in `box`.
namespace picture_error_view {

void paint(QPainter *painter, const QRect &box, const QString &text, const QFont &font);

} // namespace picture_error_view
