/*
 * Shows a small fixed-width card telling the user that a feature needs SVIP. open() builds it and
 * gives it to the navigator found for the context, and both buttons lead to dismiss(), which takes
 * the card off that navigator again. The widget paints its own rounded background in the theme's
 * card colour.
 */
#include "app/views/uzone/widget/prompt_open_tip_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/vip_badge.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

// Word wrap matters because the dialog's width is fixed: a longer translation grows downwards
// instead of being cut off. Plain text keeps any markup in the string from being interpreted.
QLabel *plainLabel(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

PromptOpenTipDialog::PromptOpenTipDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PromptOpenTipDialog"));
    setFixedWidth(kWidth);
    const S &s = *S::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 24, 20, 20);
    column->setSpacing(12);
    auto *badge = new VipBadge(VipBadge::assetFor(QStringLiteral("2")), 96, this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addWidget(plainLabel(s.vip_tip_15(), 17, true, this));
    column->addWidget(plainLabel(s.vip_tip_16(), 14, false, this));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_cancel = new QPushButton(s.cancel(), this);
    m_cancel->setObjectName(QStringLiteral("prompt-cancel"));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #0063FF; border-radius: 18px; "
                                           "color: #0063FF; background: transparent; }"));
    m_confirm = new QPushButton(s.sure(), this);
    m_confirm->setObjectName(QStringLiteral("prompt-confirm"));
    m_confirm->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; border-radius: 18px; color: white; background: #0063FF; }"));
    // Equal stretch splits the row evenly: 300 less the two margins of 20 leaves 260, and less the
    // gap of 12 that makes 124 for each button. The height of 36 goes with the 18 pixel radius in
    // the style sheets, which rounds the ends into half circles; change them together.
    for (QPushButton *b : {m_cancel, m_confirm}) {
        b->setFixedHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, &PromptOpenTipDialog::dismiss);
        row->addWidget(b, 1);
    }
    column->addSpacing(4);
    column->addLayout(row);
}

PromptOpenTipDialog *PromptOpenTipDialog::open(QWidget *context)
{
    // Answers null when there is no context or no navigator, before anything is allocated.
    if (!context || !Navigator::of(context))
        return nullptr;
    auto *dialog = new PromptOpenTipDialog;
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    startDetached(Navigator::showDialog(context, dialog, options), "SVIP prompt");
    return dialog;
}

// Removes this widget's own route; outside a navigator it does nothing.
void PromptOpenTipDialog::dismiss()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

// The area outside the rounded corners is left unpainted, so what lies behind the card can show
// there.
void PromptOpenTipDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, ThemeManager::currentCardColor());
}
