#pragma once

#include <QString>

// What an edit of the red-packet amount field keeps: plain ASCII digits with at most one point and two
// decimals. Deleting is always allowed, so a field can be emptied whatever it holds.
class AmountTextInputFormatter {
public:
    // The text the field keeps after an edit from `oldValue` to `newValue`.
    static QString formatEditUpdate(const QString &oldValue, const QString &newValue);
};
