#pragma once

#include <QObject>

// The system's light or dark preference; read in one place and shared by the app's theme and the host.
class ColorSchemeService : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Unknown, Light, Dark };
    Q_ENUM(Scheme)

    using QObject::QObject;
    ~ColorSchemeService() override = default;

    virtual Scheme scheme() const = 0;

signals:
    void schemeChanged(ColorSchemeService::Scheme scheme);
};
