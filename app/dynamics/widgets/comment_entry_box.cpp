/*
 * Builds a fixed-height box that looks like an input field: a hint label takes the spare width and
 * three drawn icons follow it. It only assembles widgets and handles no click itself, so the
 * caller must give the returned box its behaviour.
 */
#include "app/dynamics/widgets/comment_entry_box.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

namespace {

QLabel *commentEntryLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps any markup characters in the hint from being parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QWidget *makeCommentEntryBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    box->setCursor(Qt::PointingHandCursor);
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the rule to the box, so the labels inside keep their own look. The
    // theme is read once, when the box is built. A radius of 17 is half the height of 34, which
    // makes both ends full half circles.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 17px; }")
                           .arg(objectName, ThemeManager::currentOrFallbackTheme().dark
                                                ? QStringLiteral("#2A2A2A")
                                                : QStringLiteral("#F5F5F5")));
    box->setFixedHeight(34);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(12);
    QLabel *hint = commentEntryLabel(S::current()->dynamics_note_edit_comment_hit(),
                                     QStringLiteral("color: #999999;"), box);
    hint->setObjectName(objectName + QStringLiteral("-hint"));
    // The stretch of 1 gives the hint all the spare width and keeps the icons at the right edge.
    line->addWidget(hint, 1);
    // Drawn, not typed: a desktop without a symbol font would show boxes for these.
    for (const int glyph : {int(FStyle::glyphAt), int(FStyle::glyphSmile), int(FStyle::glyphPicture)}) {
        auto *icon = new QLabel(box);
        icon->setPixmap(
            FStyle::iconfontPixmap(glyph, 18, QColor(0x99, 0x99, 0x99), box->devicePixelRatioF()));
        icon->setProperty("glyph", glyph);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
    }
    return box;
}
