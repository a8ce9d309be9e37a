// One keystroke typed in the middle of a 5,000-character body holding 200 mentions and topics, in the post
// editors' markup field against the same keystroke in a plain QPlainTextEdit holding the shown text. Each is
// timed over many keystrokes (typed, then taken back) and reported per keystroke, with the ratio. One run.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <cstdio>

#include "app/dynamics/widgets/special_text_field.h"

namespace {

constexpr int kTokens = 200;
constexpr int kLength = 5000;
constexpr int kKeystrokes = 200;

QString body()
{
    QString raw;
    int i = 0;
    while (raw.size() < kLength) {
        if (i < kTokens) {
            raw += i % 2 ? QStringLiteral(R"(@{"name":"小李%1","userId":"%2"} )").arg(i).arg(10000 + i)
                         : QStringLiteral(R"(#{"name":"徒步%1","id":"%1","type":"1"} )").arg(i);
        }
        raw += QStringLiteral("周末一起去山里走走 ");
        ++i;
    }
    return raw;
}

void key(QWidget *target, Qt::Key k, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
}

// Types a character and takes it back, kKeystrokes times; answers the nanoseconds per keystroke.
double typing(QWidget *target)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kKeystrokes; ++i) {
        key(target, Qt::Key_A, QStringLiteral("a"));
        key(target, Qt::Key_Backspace);
    }
    return double(timer.nsecsElapsed()) / (2.0 * kKeystrokes);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString raw = body();

    SpecialTextField field;
    field.setMaxLines(5);
    field.resize(360, 200);
    field.setText(raw);
    field.show();
    const int middle = static_cast<int>(raw.size()) / 2;
    field.setSelection(middle, middle);

    QPlainTextEdit plain;
    plain.resize(360, 200);
    plain.setPlainText(field.shownText());
    plain.show();
    QTextCursor cursor = plain.textCursor();
    cursor.setPosition(field.textCursor().position());
    plain.setTextCursor(cursor);
    QCoreApplication::processEvents();

    // Once untimed each, so neither pays for the fonts.
    key(&field, Qt::Key_A, QStringLiteral("a"));
    key(&field, Qt::Key_Backspace);
    key(&plain, Qt::Key_A, QStringLiteral("a"));
    key(&plain, Qt::Key_Backspace);

    const double marked = typing(&field);
    const double baseline = typing(&plain);
    const bool intact = field.text() == raw;
    std::printf("body: %d raw characters, %d shown, %d tokens; %d keystrokes each\n", int(raw.size()),
                int(field.shownText().size()), kTokens, 2 * kKeystrokes);
    std::printf("SpecialTextField: %9.1f us per keystroke (%.2fx QPlainTextEdit)%s\n", marked / 1000,
                marked / baseline, intact ? "" : "  TEXT CHANGED");
    std::printf("QPlainTextEdit:   %9.1f us per keystroke\n", baseline / 1000);
    return intact ? 0 : 1;
}
