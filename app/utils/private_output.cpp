/*
 * Looks at the trimmed debug setting first; anything but "1" or "0", including empty text, leaves
 * the build type to decide.
 */
#include "app/utils/private_output.h"

#include <QString>

#include "engine/settings.h"

bool private_output::allowed()
{
    const QString wanted = Settings::debugLog().trimmed();
    if (wanted == QLatin1String("1"))
        return true;
    if (wanted == QLatin1String("0"))
        return false;
#ifdef QT_DEBUG
    return true;
#else
    return false;
#endif
}
