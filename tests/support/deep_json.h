#pragma once

#include <QString>

// JSON texts nested to a chosen depth, for the tests of the parser's nesting bound.
namespace deep_json {

// Arrays nested `depth` deep around `innermost` ("[[1]]" for depth 2).
inline QString arrays(int depth, const QString &innermost = QStringLiteral("1"))
{
    QString text;
    text.reserve(2 * depth + innermost.size());
    text.fill(QLatin1Char('['), depth);
    text += innermost;
    text += QString(depth, QLatin1Char(']'));
    return text;
}

// The object `objectText` (a JSON object of at least one key) with the key "deep" added before its keys
// (`first`) or after them, holding arrays nested so that the whole text nests `depth` deep.
inline QString withDeepKey(const QString &objectText, int depth, bool first)
{
    const QString member = QStringLiteral("\"deep\":") + arrays(depth - 1);
    if (first)
        return QStringLiteral("{") + member + QStringLiteral(",") + objectText.mid(1);
    return objectText.chopped(1) + QStringLiteral(",") + member + QStringLiteral("}");
}

} // namespace deep_json
