#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// Group management (the group id). It stands in until its subsystem is built.
class ManageGroup : public PlaceholderPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit ManageGroup(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

private:
    std::optional<QVariant> m_argument;
};
