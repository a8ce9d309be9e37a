#pragma once

#include <QEvent>

class QWidget;

// How every text follows the user's font-size offset (FontSizeProvider, FStyle) without reopening a page.
//
// After each change of the offset the app root runs applyToAll() once. For every widget of every window it
//   - re-applies the size of a widget tagged with tag(): base + offset, in pixels (family and weight kept);
//   - sends the widget the notice changeEventType() (widgets that lay texts out themselves react in event());
//   - sends the same notice to the delegate of every item view (a delegate that caches row layouts drops
//     them there), then lays the view's rows out again and repaints it;
//   - asks every widget for a new size and a repaint, so widgets that read FStyle::fontSizeNN() in
//     sizeHint() or paintEvent() follow with no code of their own;
// and the application font (what untagged, unstyled texts use) moves by the same offset.
//
// A page opts in by tagging its labels and buttons instead of setting their font size:
//     font_scale::tag(title, 16);   // shows at FStyle::fontSize16() now and after every change
// A tagged widget must not set font-size in a style sheet (the sheet would win over its font).
// Fixed sizes (unread badges, the font page's two sample letters) are simply not tagged.
namespace font_scale {

// Tags `widget` with its size without the offset (16 for FStyle::fontSize16()) and applies it now.
void tag(QWidget *widget, double base);
// The tagged size without the offset; 0 when the widget is not tagged.
double baseOf(const QWidget *widget);

// The notice a widget (or an item view's delegate) receives after the offset changed; sizes read from
// FStyle then are the new ones.
QEvent::Type changeEventType();

// The walk described above, over `root` and everything below it.
void apply(QWidget *root);
// The walk over every top-level window, preceded by moving the application font. Run by the app root.
void applyToAll();
// Moves the application font to its size at start-up plus the offset (done by applyToAll; the app root
// also runs it once at start, for an offset stored earlier).
void followApplicationFont();

} // namespace font_scale
