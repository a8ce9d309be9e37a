#pragma once

#include <QVariant>

#include <optional>

#include "app/components/placeholder_page.h"

// A friend's profile (an AuthedInfo or none). It stands in until its subsystem is built.
class FriendInfo : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FriendInfo(std::optional<QVariant> userInfo = std::nullopt, int srcFrom = 0,
                        QWidget *parent = nullptr);

    const std::optional<QVariant> &userInfo() const { return m_userInfo; }
    int srcFrom() const { return m_srcFrom; }

private:
    std::optional<QVariant> m_userInfo;
    int m_srcFrom = 0;
};
