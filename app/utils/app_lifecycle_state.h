#pragma once

#include <QMetaType>
#include <QString>

// The app's lifecycle as the root reports it to the rest of the app; the app is in the
// foreground exactly when it is resumed.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

inline QString appLifecycleStateName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::paused:
        return QStringLiteral("paused");
    case AppLifecycleState::detached:
        return QStringLiteral("detached");
    }
    return QString();
}
Q_DECLARE_METATYPE(AppLifecycleState)
