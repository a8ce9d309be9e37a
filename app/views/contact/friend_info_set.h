#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// A friend's settings (an AuthedInfo or none). It stands in until its subsystem is built.
class FriendInfoSet : public PlaceholderPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit FriendInfoSet(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

private:
    std::optional<QVariant> m_argument;
};
