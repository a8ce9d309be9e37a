#pragma once

#include <QString>

#include <stdexcept>

// A recording failure the capture can name itself; `message` is shown to the user as it is.
class DesktopVoiceException : public std::runtime_error {
public:
    explicit DesktopVoiceException(QString text)
        : std::runtime_error("desktop voice"), message(std::move(text))
    {
    }
    QString message;
};
