#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <type_traits>

#include "app/utils/json_util.h"

class QWidget;

// Small shared rules that callers across the app rely on exactly. Lengths count UTF-16 code units.
class Utils {
public:
    // Empty: no value, the text "null", false, the empty text, an empty list/set/map. Everything else
    // (true, every number including 0, blanks, "false", non-empty collections) is not empty.
    static bool isEmpty(const QVariant &value);
    static bool isEmpty(const QString &value);
    static bool isEmpty(const char *value)
    {
        return isEmpty(value ? QString::fromUtf8(value) : QString("null"));
    }
    static bool isEmpty(const std::optional<QString> &value);
    static bool isEmpty(const Json &value);
    static bool isEmpty(bool value) { return !value; }
    // Every number, 0 included, is a value. Without this an int would convert to bool and 0 would read
    // empty (a literal 0 could even pass for a null text pointer).
    template <typename Number>
    requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>) static bool isEmpty(Number)
    {
        return false;
    }

    // The index letter of a name: "#" for empty, digits and anything not Latin/CJK; upper-case Latin
    // letters; the upper-case first pinyin letter of a CJK character (U+4E00..U+9FA5).
    static QString getFirstLetter(const QString &name);

    // A new time-based (version 1) UUID, 36 lower-case characters with hyphens.
    static QString uuid();

    // The first n code units and "..." when the text is longer than n; otherwise the text itself.
    static QString truncateText(const QString &text, int n);

    // Exactly 11 code units (characters are not examined).
    static bool checkTel(const QString &phone);

    // Epoch milliseconds given as decimal text → "MM月dd日 HH:mm" in local time; "" for anything else.
    static QString timestampToDateNoYear(const QVariant &time);

    // The height of the app window in logical pixels; inside a detail pane, the pane's height.
    static int screenHeight(const QWidget *context);
};
