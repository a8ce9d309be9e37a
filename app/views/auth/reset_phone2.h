#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// Change-phone step 2 (the new phone number). It stands in until its subsystem is built.
class ResetPhone2 : public PlaceholderPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit ResetPhone2(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

private:
    std::optional<QVariant> m_argument;
};
