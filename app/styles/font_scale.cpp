/*
 * Pushes the current FStyle offset into live widgets. Each tagged widget stores its unshifted size
 * in a dynamic property, and each pass computes the font from that base, so repeated passes do not
 * accumulate. applyToAll() first moves the application font and then walks the windows; the new
 * offset must already be in FStyle by then.
 */
#include "app/styles/font_scale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <optional>

#include "app/styles/f_style.h"
#include "engine/process_state.h"

namespace {

constexpr const char *kFontScaleBaseProperty = "fstyleBase";

// The application font before the first move; every move starts from it so offsets never add up.
std::optional<QFont> g_fontScaleStartFont;

PROCESS_STATE_RESET("font_scale", [] {
    if (g_fontScaleStartFont && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setFont(*g_fontScaleStartFont);
    g_fontScaleStartFont.reset();
});

// Rounds to the nearest whole pixel, halves away from zero, and never below 1, as QFont rejects a
// pixel size of 0 or less: 14 + 1.5 gives 16.
int fontScalePixels(double size)
{
    return std::max(1, int(std::lround(size)));
}

void fontScaleApplyTag(QWidget *widget, double base)
{
    QFont font = widget->font();
    const int pixels = fontScalePixels(base + FStyle::fontOffset());
    // Equal pixels alone are not enough to skip: the size may be merely inherited, and without a
    // font of its own the widget would follow its parent's next change.
    if (font.pixelSize() == pixels && widget->testAttribute(Qt::WA_SetFont))
        return;
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace

namespace font_scale {

void tag(QWidget *widget, double base)
{
    if (!widget)
        return;
    widget->setProperty(kFontScaleBaseProperty, base);
    fontScaleApplyTag(widget, base);
}

double baseOf(const QWidget *widget)
{
    return widget ? widget->property(kFontScaleBaseProperty).toDouble() : 0.0;
}

QEvent::Type changeEventType()
{
    // registerEventType() hands out a new number on each call, so the first one is kept for
    // senders and receivers to agree on.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void apply(QWidget *root)
{
    if (!root)
        return;
    // Guarded: a widget may rebuild its children when it hears the notice.
    QList<QPointer<QWidget>> widgets{root};
    for (QWidget *child : root->findChildren<QWidget *>())
        widgets.append(child);
    for (const QPointer<QWidget> &widget : widgets) {
        if (!widget)
            continue;
        // An untagged widget reports 0 and keeps its font, but still gets the notice and the
        // refresh below.
        if (const double base = baseOf(widget); base > 0)
            fontScaleApplyTag(widget, base);
        QEvent notice(changeEventType());
        QCoreApplication::sendEvent(widget, &notice);
        // sendEvent() runs the handler before returning, and that handler may have deleted this
        // widget.
        if (!widget)
            continue;
        if (auto *view = qobject_cast<QAbstractItemView *>(widget.data())) {
            if (QAbstractItemDelegate *delegate = view->itemDelegate()) {
                QEvent delegateNotice(changeEventType());
                QCoreApplication::sendEvent(delegate, &delegateNotice);
            }
            // Row heights the view keeps were measured with the old sizes.
            view->doItemsLayout();
            view->viewport()->update();
        }
        widget->updateGeometry();
        widget->update();
    }
}

void followApplicationFont()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!g_fontScaleStartFont)
        g_fontScaleStartFont = QApplication::font();
    // A start font of 10 points with offset 4 becomes 13 points, since 4 pixels count as 3 points.
    // An offset of 0 restores the start font exactly.
    QFont font = *g_fontScaleStartFont;
    const double offset = FStyle::fontOffset();
    if (offset != 0) {
        if (font.pixelSize() > 0)
            font.setPixelSize(fontScalePixels(font.pixelSize() + offset));
        else if (font.pointSizeF() > 0)
            font.setPointSizeF(std::max(1.0, font.pointSizeF() + offset * 0.75)); // pixels at 96 dpi
    }
    // Setting an application font makes Qt notify the widgets, so an unchanged font is not set
    // again.
    if (QApplication::font() != font)
        QApplication::setFont(font);
}

void applyToAll()
{
    followApplicationFont();
    for (QWidget *window : QApplication::topLevelWidgets())
        apply(window);
}

} // namespace font_scale
