#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// Forgot-password step 3 (a map with "tel" and "code"). It stands in until its subsystem is built.
class ResetPsw3 : public PlaceholderPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit ResetPsw3(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

private:
    std::optional<QVariant> m_argument;
};
