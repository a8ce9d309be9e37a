/*
 * Lets a test see and use lists, menus and the main window as a person at the screen would. Each
 * command walks the visible widgets afresh, keeps nothing between calls and answers with a JSON
 * object whose "ok" tells whether it worked. Row commands share shownRows() and rowText(), so a
 * text reported by rows() is one that clickRow() and contextRow() can find again. Input goes in as
 * simulated mouse events at viewport positions, while glyphs() judges fonts by laying out and
 * painting the texts itself.
 */
#include "tests/e2e/signin_driver/program/robot_views.h"

#include "tests/e2e/signin_driver/program/widget_robot.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QGlyphRun>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWindow>

#include <QtTest/QTest>

namespace robot_views {
namespace {

QJsonObject failure(const QString &error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// The biggest visible top-level window: the program's main window.
QWidget *mainWindow()
{
    QWidget *best = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Compares areas, and the strict comparison keeps the first of two equally big windows.
        if (top->isVisible() && (!best || top->width() * top->height() > best->width() * best->height()))
            best = top;
    }
    return best;
}

QString rowText(const QModelIndex &index)
{
    // The accessible text comes first because a row drawn by its own delegate may have no useful
    // display text; the display text is used only when the accessible one is empty.
    const QString accessible = index.data(Qt::AccessibleTextRole).toString();
    return accessible.isEmpty() ? index.data(Qt::DisplayRole).toString() : accessible;
}

// The rows of `view` that are inside its viewport.
QList<QModelIndex> shownRows(const QAbstractItemView *view)
{
    QList<QModelIndex> out;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return out;
    const QRect area = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Only top-level rows in column 0 are looked at, in model order, so the "first shown row"
        // of the commands is the one with the lowest row number. A row cut off by the viewport's
        // edge still counts as shown.
        const QModelIndex index = model->index(row, 0);
        if (view->visualRect(index).intersects(area))
            out.append(index);
    }
    return out;
}

bool isEmoji(char32_t c)
{
    // Symbols below this range, such as U+2764, are not tested for colour, though checkText()
    // still looks for their glyphs.
    return c >= 0x1F000 && c <= 0x1FAFF;
}

bool hasColourTable(const QRawFont &font)
{
    // These are the font tables that carry colour glyphs, as bitmaps, layers or SVG pictures; a
    // font with none of them can only draw in the pen's colour.
    for (const char *table : {"CBDT", "COLR", "sbix", "SVG "}) {
        if (!font.fontTable(table).isEmpty())
            return true;
    }
    return false;
}

// Whether `text` painted in `font` shows its own colours: painted with a green pen on white, a plain glyph
// gives only blends of white and green, a colour glyph its own colours (greys included, as of a skull).
bool paintsInColour(const QString &text, const QFont &font)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(0, 255, 0));
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Any blend of white and the green pen keeps green at 255 and red equal to blue, as in
            // (128, 255, 128), so it passes neither test. A grey (100, 100, 100) is caught by its
            // low green, a yellow (255, 220, 0) by its red and blue lying 255 apart.
            if (c.green() < 200 || std::abs(c.red() - c.blue()) > 30)
                return true;
        }
    }
    return false;
}

// Adds to `missing` the characters of `text` that have no glyph in `font` or its fallbacks, and to
// `grey` the emoji that come out without colour.
void checkText(const QString &text, const QFont &font, QJsonArray &missing, QJsonArray &grey)
{
    if (text.trimmed().isEmpty())
        return;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Glyph runs exist only for text that has been put into lines, so lines are made until the
    // text is used up.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        for (quint32 glyph : glyphs) {
            // Index 0 is a font's "missing glyph" box. One entry per run is enough, hence the
            // break; a text with gaps in two runs is listed twice.
            if (glyph == 0) {
                missing.append(QJsonObject{{QStringLiteral("text"), text},
                                           {QStringLiteral("font"), run.rawFont().familyName()}});
                break;
            }
        }
    }
    // UCS-4 joins surrogate pairs, so U+1F480 is one value here and not two halves. Each emoji is
    // then laid out alone, which means the parts of a joined sequence are judged one by one.
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        if (!isEmoji(char32_t(c)))
            continue;
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        QTextLayout single(one, font);
        single.beginLayout();
        single.createLine();
        single.endLayout();
        const QList<QGlyphRun> runs = single.glyphRuns();
        // Both tests are needed: the table shows that the chosen font can do colour, the painting
        // that colour really reaches the pixels. The cheap test comes first and spares the
        // painting.
        const bool coloured =
            !runs.isEmpty() && hasColourTable(runs.first().rawFont()) && paintsInColour(one, font);
        if (!coloured)
            grey.append(QJsonObject{
                {QStringLiteral("text"), text},
                {QStringLiteral("emoji"), one},
                {QStringLiteral("font"), runs.isEmpty() ? QString() : runs.first().rawFont().familyName()}});
    }
}

} // namespace

QJsonObject resize(int width, int height)
{
    QWidget *window = mainWindow();
    if (!window)
        return failure(QStringLiteral("no window"));
    window->resize(width, height);
    // The window system applies the size later: answer once the window and its layouts have it.
    if (!QTest::qWaitFor([&] { return window->size() == QSize(width, height); }, 5000))
        return failure(QStringLiteral("the window kept its size"));
    // The size can be right before the contents have been laid out and repainted, so the loop runs
    // a little longer before the answer.
    QTest::qWait(200);
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("width"), window->width()},
                       {QStringLiteral("height"), window->height()}};
}

QJsonObject rows()
{
    QJsonObject lists;
    for (QWidget *widget : visibleWidgets()) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view)
            continue;
        QJsonArray texts;
        for (const QModelIndex &index : shownRows(view))
            texts.append(rowText(index));
        // insert() replaces an equal key, so of two visible lists with the same name, or two
        // unnamed ones of the same class, only the later one's rows are answered.
        lists.insert(view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className())
                                                  : view->objectName(),
                     texts);
    }
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("lists"), lists}};
}

QJsonObject clickRow(const QString &text, std::optional<int> x)
{
    for (QWidget *widget : visibleWidgets()) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view)
            continue;
        for (const QModelIndex &index : shownRows(view)) {
            if (!rowText(index).contains(text))
                continue;
            const QRect row = view->visualRect(index);
            // visualRect() is in viewport coordinates, which is why the click goes to the viewport
            // and not to the view. With a row starting at 0, an `x` of 40 clicks 40 pixels in, at
            // the row's mid height.
            const QPoint middle = x ? QPoint(row.left() + *x, row.center().y()) : row.center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
            return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("row"), rowText(index)}};
        }
    }
    return failure(QStringLiteral("no shown row with ") + text);
}

namespace {
bool popupMenuShown()
{
    for (QWidget *widget : visibleWidgets()) {
        if (widget->objectName() == QLatin1String("PopupMenuLayer"))
            return true;
    }
    return false;
}
} // namespace

QJsonObject contextRow(const QString &text)
{
    for (QWidget *widget : visibleWidgets()) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view)
            continue;
        for (const QModelIndex &index : shownRows(view)) {
            if (!rowText(index).contains(text))
                continue;
            const QRect row = view->visualRect(index);
            // Tries a point every 16 pixels and stops at the first that opens a menu: for a row
            // from 0 to 399 these are 8, 24, 40 and so on up to 392. The menu must be visible as
            // soon as the click returns, since nothing waits between tries.
            for (int x = row.left() + 8; x < row.right(); x += 16) {
                QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier,
                                  QPoint(x, row.center().y()));
                if (popupMenuShown())
                    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("x"), x}};
            }
            // Only the first matching row is tried; later rows with the same text are not.
            return failure(QStringLiteral("no menu on the row with ") + text);
        }
    }
    return failure(QStringLiteral("no shown row with ") + text);
}

QJsonObject clickMenuItem(const QString &title)
{
    for (QWidget *widget : visibleWidgets()) {
        // The class is compared by its exact name, so a subclass would not match. The title must
        // equal the accessible name in full, unlike the part match of the row commands.
        if (QLatin1String(widget->metaObject()->className()) != QLatin1String("MenuItemWidget") ||
            widget->accessibleName() != title)
            continue;
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    return failure(QStringLiteral("no menu cell ") + title);
}

QJsonObject shot(const QString &path)
{
    QWidget *window = mainWindow();
    if (!window || !window->windowHandle())
        return failure(QStringLiteral("no window"));
    // As a person would, wait for the screen to stop moving (pages slide in): two pictures 150 ms apart
    // alike, or 5 s at most for a screen that keeps moving (a running text).
    QImage pixels = window->grab().toImage();
    // 33 rounds of 150 ms make 4.95 s. `pixels` always takes the newest picture, so a screen that
    // never settles is still saved as last seen; a still one costs a single round.
    for (int i = 0; i < 33; ++i) {
        QTest::qWait(150);
        const QImage next = window->grab().toImage();
        const bool settled = next == pixels;
        pixels = next;
        if (settled)
            break;
    }
    if (pixels.isNull() || !pixels.save(path, "PNG"))
        return failure(QStringLiteral("could not save ") + path);
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("width"), pixels.width()},
                       {QStringLiteral("height"), pixels.height()}};
}

QJsonObject glyphs()
{
    QJsonArray missing, grey;
    int checked = 0;
    for (QWidget *widget : visibleWidgets()) {
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            QString text = label->text();
            // text() returns the markup of a rich label. Parsing it keeps tags out of the check
            // and turns entities into the characters really shown.
            if (Qt::mightBeRichText(text)) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            checkText(text, label->font(), missing, grey);
            ++checked;
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            checkText(button->text(), button->font(), missing, grey);
            ++checked;
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            for (const QModelIndex &index : shownRows(view)) {
                checkText(rowText(index), view->font(), missing, grey);
                ++checked;
            }
        } else if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
            checkText(edit->toPlainText(), edit->font(), missing, grey);
            ++checked;
        } else if (QString::fromLatin1(widget->metaObject()->className()) ==
                   QLatin1String("RenderEmojiWidget")) {
            // The emoji panel paints its cells in its emoji font.
            const QFont font = widget->property("emojiFont").value<QFont>();
            for (const QString &cell : widget->property("cells").toStringList()) {
                checkText(cell, font, missing, grey);
                ++checked;
            }
        }
    }
    // "ok" says only that the check ran: the caller must look at `missing` and `grey` for
    // findings. `checked` counts empty texts too, although checkText() skips them.
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("checked"), checked},
                       {QStringLiteral("missing"), missing},
                       {QStringLiteral("grey"), grey}};
}

QJsonObject answerMemberPicker(const QJsonArray &members)
{
    auto isA = [](const QObject *object, const char *name) {
        return QString::fromLatin1(object->metaObject()->className()) == QLatin1String(name);
    };
    for (QWidget *widget : visibleWidgets()) {
        if (!isA(widget, "MemberGroup"))
            continue;
        auto *list = widget->findChild<QAbstractItemView *>(QStringLiteral("pickerList"));
        auto *complete = widget->findChild<QAbstractButton *>(QStringLiteral("pickerComplete"));
        // A picker whose button is not visible yet counts as not ready and fails untouched, so the
        // caller can ask again.
        if (!list || !complete || !complete->isVisible())
            return failure(QStringLiteral("the member picker has no list or no complete button"));
        // Every row is found before any is clicked: a picker still loading is asked again, untouched.
        QList<QModelIndex> picks;
        for (const QJsonValue &member : members) {
            const QString name = member.toObject().value(QStringLiteral("nickname")).toString();
            std::optional<QModelIndex> found;
            for (const QModelIndex &index : shownRows(list)) {
                // The name must match the whole row text, and only rows inside the viewport are
                // searched, so a member scrolled out of sight fails the command. When two rows
                // show the same name, the later one is taken.
                if (rowText(index) == name)
                    found = index;
            }
            if (!found)
                return failure(QStringLiteral("the member picker shows no row ") + name);
            picks.append(*found);
        }
        // Each row's place is asked for just before its click, so a list that scrolled after the
        // previous click is still hit correctly. With no members, only the complete button is
        // clicked.
        for (const QModelIndex &index : picks)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualRect(index).center());
        QTest::mouseClick(complete, Qt::LeftButton);
        return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("picked"), int(picks.size())}};
    }
    return failure(QStringLiteral("no member picker"));
}

} // namespace robot_views
