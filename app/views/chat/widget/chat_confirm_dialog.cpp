#include "app/views/chat/widget/chat_confirm_dialog.h"

#include <QLabel>
#include <QPushButton>

#include <utility>

#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

ChatConfirmDialog::ChatConfirmDialog(const QString &title, const QString &content,
                                     std::function<void()> onConfirm, QWidget *parent)
    : DialogCard(title, S::current()->cancel(), S::current()->sure(), parent),
      m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("ChatConfirmDialog"));
    titleLabel()->setVisible(!title.isEmpty());
    m_content = new QLabel(content, this);
    m_content->setObjectName(QStringLiteral("chatConfirmContent"));
    m_content->setTextFormat(Qt::PlainText);
    m_content->setAlignment(Qt::AlignCenter);
    m_content->setWordWrap(true);
    QFont font = m_content->font();
    font.setPixelSize(15);
    m_content->setFont(font);
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    m_content->setPalette(palette);
    setContent(m_content);

    connect(this, &DialogCard::cancelClicked, this, [this] { close(); });
    connect(this, &DialogCard::confirmClicked, this, [this] {
        // The action may open the next page or dialog: this one is gone before it runs.
        std::function<void()> action = std::exchange(m_onConfirm, nullptr);
        close();
        if (action)
            action();
    });
}

void ChatConfirmDialog::close()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
