#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Holds the path of the current chat background picture, or none, and tells listeners when it changes.
// Setting the value it already holds notifies nobody, so surfaces repaint only for a real change.
class ChatBackgroundPathNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &value() const { return m_value; }
    void setValue(std::optional<QString> value);

signals:
    void changed();

private:
    std::optional<QString> m_value;
};
