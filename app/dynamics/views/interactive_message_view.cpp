#include "app/dynamics/views/interactive_message_view.h"

#include "l10n/s.h"

InteractiveMessageView::InteractiveMessageView(QWidget *parent)
    : PlaceholderPage(S::current()->tab_bar_msg_top_1(), parent)
{
    setObjectName(QStringLiteral("InteractiveMessageView"));
}
