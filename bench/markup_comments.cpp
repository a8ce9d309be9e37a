// Building the spans of 1,000 marked-up comments (a mention, a topic, a reply marker and an emoji token
// each) and laying them out at 320 px, against QTextLayout of their plain forms at the same width. One run;
// prints both times and the ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QTextLayout>
#include <QTextLine>

#include <cstdio>
#include <vector>

#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/utils/text_field_config.h"
#include "app/dynamics/widgets/markup_text_layout.h"

namespace {

constexpr int kComments = 1000;
constexpr int kWidth = 320;

QString comment(int i)
{
    return QStringLiteral(
               u"回复 \u27EC{\"userId\":\"%1\",\"name\":\"小李%1\"}\u27ED: 同意 @{\"name\":\"老张\","
               u"\"userId\":\"%2\"} 周末一起去 #{\"name\":\"徒步\",\"id\":\"%3\",\"type\":\"1\"} "
               u"\u300E微笑\u300F 记得带水 and snacks, see you at %4:30")
        .arg(1000 + i)
        .arg(2000 + i)
        .arg(i % 50)
        .arg(i % 24);
}

int plainLines(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(kWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return layout.lineCount();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<QString> comments;
    for (int i = 0; i < kComments; ++i)
        comments.push_back(comment(i));
    QFont font = QApplication::font();
    font.setPixelSize(16);
    const SpecialTextStyle style;

    std::vector<QString> plain;
    for (const QString &text : comments)
        plain.push_back(text_field_config::parseSpecialText(text));
    // Both paths once untimed, so neither pays for loading the fonts.
    for (int i = 0; i < 50; ++i) {
        SpecialTextLayout::of(comments[i], style, kWidth, font);
        plainLines(plain[i], font);
    }

    QElapsedTimer timer;
    timer.start();
    long spans = 0;
    for (const QString &text : comments)
        spans += MySpecialTextSpanBuilder::build(text, style).size();
    const double building = timer.nsecsElapsed() / 1e6;

    timer.restart();
    long lines = 0;
    for (const QString &text : comments)
        lines += SpecialTextLayout::of(text, style, kWidth, font).lineCount();
    const double marked = timer.nsecsElapsed() / 1e6;

    // The baseline takes the plain forms as given: turning the markup into them is part of the work above.
    timer.restart();
    long plainLineCount = 0;
    for (const QString &text : plain)
        plainLineCount += plainLines(text, font);
    const double baseline = timer.nsecsElapsed() / 1e6;

    std::printf("comments: %d at width %d (lines: %ld marked up, %ld plain)\n", kComments, kWidth, lines,
                plainLineCount);
    std::printf("spans + layout:      %8.2f ms  (%.2fx plain QTextLayout)\n", marked, marked / baseline);
    std::printf("plain QTextLayout:   %8.2f ms\n", baseline);
    std::printf("of which spans only: %8.2f ms  (%ld spans)\n", building, spans);
    return 0;
}
