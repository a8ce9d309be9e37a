#pragma once

#include <QString>

#include <optional>

#include "app/components/placeholder_page.h"

// The message page. It stands in until its subsystem is built.
class Index : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Index(bool desktopWorkspace = false, std::optional<QString> selectedSessionKey = std::nullopt,
                   QWidget *parent = nullptr);

    bool desktopWorkspace() const { return m_desktopWorkspace; }

private:
    bool m_desktopWorkspace = false;
    std::optional<QString> m_selectedSessionKey;
};
