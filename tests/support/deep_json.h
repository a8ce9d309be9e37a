#pragma once

#include <QString>

#include <string>

#include "app/utils/json_util.h"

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

// The nestings the tests try: around the parser's bound and far past it, the deep value before or after the
// other keys.
struct Depth {
    int depth;
    bool first;

    bool readable() const { return depth <= json_util::kMaxDepth; }
    std::string trace(const char *what) const
    {
        return std::string(what) + ", " + std::to_string(depth) + (first ? " deep, first" : " deep, last");
    }
};
inline constexpr Depth kDepths[] = {{10, true},        {10, false},       {256, true},     {256, false},
                                    {257, true},       {257, false},      {100'000, true}, {100'000, false},
                                    {1'000'000, true}, {1'000'000, false}};

} // namespace deep_json
