#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// The merged-forward page (a ForwardMsgEntity or none). It stands in until its subsystem is built.
class MultiForwardDetail : public PlaceholderPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit MultiForwardDetail(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

private:
    std::optional<QVariant> m_argument;
};
