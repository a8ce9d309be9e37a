#pragma once

#include <QString>

#include <optional>

#include "app/components/placeholder_page.h"
#include "app/views/chat/red/send_red_bean.h"

// What the detail page and the grab dialog are opened with.
struct RedPacketArguments {
    QString avatar; // the sender's user id, the avatar's key
    QString name;   // the sender's display name
    std::optional<QString> id;
    std::optional<SendRedBean> model;
};

// The red packet's detail page. It stands in until the wallet is built and keeps the arguments it was
// opened with.
class RedPacketDetailView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RedPacketDetailView(RedPacketArguments arguments, QWidget *parent = nullptr);
    const RedPacketArguments &arguments() const { return m_arguments; }

private:
    RedPacketArguments m_arguments;
};
