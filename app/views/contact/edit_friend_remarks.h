#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// Editing a friend's remark (an AuthedInfo or none). It stands in until its subsystem is built.
class EditFriendRemarks : public PlaceholderPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit EditFriendRemarks(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

private:
    std::optional<QVariant> m_argument;
};
