#include "app/desktop/desktop_my_workspace.h"

#include <QLabel>
#include <QVBoxLayout>

// For now the me tab only shows its heading; the menu and the detail pane come with the me workspace.
DesktopMyWorkspace::DesktopMyWorkspace(std::optional<DesktopMyDestination> destination,
                                       SelectHandler onSelect, CloseHandler onClose, QWidget *parent)
    : QWidget(parent), m_destination(destination), m_onSelect(std::move(onSelect)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("DesktopMyWorkspace"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("我的"), this);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading, 0, Qt::AlignCenter);
}

void DesktopMyWorkspace::setDestination(std::optional<DesktopMyDestination> destination)
{
    m_destination = destination;
}
