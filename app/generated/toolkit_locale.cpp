/*
 * Joins the codes with underscores, skipping absent or empty ones: "zh", no script, "TW" gives
 * "zh_TW".
 */
#include "app/generated/toolkit_locale.h"

QString ToolkitLocale::toString() const
{
    QString out = languageCode;
    if (scriptCode && !scriptCode->isEmpty()) {
        out += u'_' + *scriptCode;
    }
    if (countryCode && !countryCode->isEmpty()) {
        out += u'_' + *countryCode;
    }
    return out;
}
