/*
 * Wraps the invite-code step in a page of its own, where a stacked layout without margins lets
 * that step fill the whole area.
 */
#include "app/views/auth/register.h"

#include <QStackedLayout>

#include "app/views/auth/register_invite.h"
#include "l10n/s.h"

QString Register::title() const
{
    return S::current()->login_register_title();
}

Register::Register(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Register"));
    m_invite = new RegisterInvite(this);
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_invite);
}
