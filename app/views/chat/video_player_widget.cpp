/*
 * Puts an untitled app bar above the external-browser fallback, which takes the rest of the height
 * and is given the URL once, at construction.
 */
#include "app/views/chat/video_player_widget.h"

#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/external_browser_fallback.h"
#include "l10n/s.h"

VideoPlayerWidget::VideoPlayerWidget(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("VideoPlayerWidget"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(QString(), this);
    column->addWidget(m_navBar);
    // Videos come from peers: a plain-http link would hand the stream to anyone on the path.
    m_fallback = new ExternalBrowserFallback(url(), S::current()->chat_video_in_browser(), false, this);
    column->addWidget(m_fallback, 1);
}

QString VideoPlayerWidget::url() const
{
    // An absent argument gives an empty string, as does a QVariant that cannot convert to one; the
    // constructor passes it on unchanged.
    return m_argument ? m_argument->toString() : QString();
}
