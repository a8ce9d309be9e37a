#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// The video player (the video's URL). It stands in until its subsystem is built.
class VideoPlayerWidget : public PlaceholderPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit VideoPlayerWidget(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

private:
    std::optional<QVariant> m_argument;
};
