#pragma once

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// Opens a full-screen page (the image viewer) that fades in and out, on the nearest navigator.
class FadeRoute {
public:
    static QCoro::Task<std::optional<QVariant>> push(QWidget *context, QWidget *page);
};
