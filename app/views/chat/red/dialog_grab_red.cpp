#include "app/views/chat/red/dialog_grab_red.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"

DialogGrabRed::DialogGrabRed(RedPacketArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("DialogGrabRed"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DialogGrabRed { background: #E8453C; border-radius: 12px; }"
                                 "QLabel { color: white; }"));
    setFixedSize(280, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 40, 20, 30);
    auto *name = new QLabel(m_arguments.name, this);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setObjectName(QStringLiteral("grab.name"));
    const QString title = m_arguments.model ? m_arguments.model->title.value_or(QString()) : QString();
    auto *greeting = new QLabel(title, this);
    greeting->setTextFormat(Qt::PlainText);
    greeting->setAlignment(Qt::AlignCenter);
    greeting->setWordWrap(true);
    greeting->setObjectName(QStringLiteral("grab.title"));
    auto *note = new QLabel(QStringLiteral("占位：领取红包将在钱包功能中提供"), this);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(name);
    column->addWidget(greeting, 1);
    column->addWidget(note);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("grab.close"));
    close->setStyleSheet(QStringLiteral("QPushButton { color: #E8453C; background: #FFD36E; border: none;"
                                        " border-radius: 16px; padding: 6px 24px; }"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this);
    });
    column->addWidget(close, 0, Qt::AlignHCenter);
}
