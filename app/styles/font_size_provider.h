#pragma once

#include <QObject>

// Tells the screens that the font size changed; they rebuild with the new FStyle sizes.
class FontSizeProvider : public QObject {
    Q_OBJECT
public:
    static FontSizeProvider &instance();

    // Stores the offset (without waiting for the write), applies it to every FStyle size at once and
    // emits changed().
    void setFontSize(double offset);

signals:
    void changed();

private:
    FontSizeProvider() = default;
};
