#include "app/views/chat/red/view/amount_text_input_formatter.h"

#include <QRegularExpression>

QString AmountTextInputFormatter::formatEditUpdate(const QString &oldValue, const QString &newValue)
{
    if (newValue.size() < oldValue.size())
        return newValue;
    // [0-9] rather than \d: Qt's \d also takes full-width and other scripts' digits, which no amount
    // parser reads.
    static const QRegularExpression amountRegExp(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    if (!amountRegExp.match(newValue).hasMatch() || newValue.split(QLatin1Char('.')).size() > 2)
        return oldValue;
    const qsizetype point = newValue.indexOf(QLatin1Char('.'));
    if (point >= 0 && newValue.size() - point - 1 > 2)
        return oldValue;
    return newValue;
}
