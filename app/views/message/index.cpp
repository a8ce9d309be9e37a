#include "app/views/message/index.h"

#include <QEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/components/placeholder_page.h"
#include "app/desktop/desktop_brand_logo.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/utils/locale_tool.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"

namespace {

bool sameConversation(const std::optional<SessionEntity> &a, const std::optional<SessionEntity> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->cacheKey() == b->cacheKey();
}

// What the detail pane shows while no conversation is open.
class EmptyConversationPane : public QWidget {
public:
    EmptyConversationPane()
    {
        setObjectName(QStringLiteral("index-empty-pane"));
        auto *column = new QVBoxLayout(this);
        column->setSpacing(12);
        column->addStretch(1);
        auto *logo = new DesktopBrandLogo(72, 18, this);
        logo->setFixedSize(72, 72);
        column->addWidget(logo, 0, Qt::AlignHCenter);
        auto *name = new QLabel(QStringLiteral("Telvi"), this);
        name->setObjectName(QStringLiteral("index-empty-name"));
        name->setTextFormat(Qt::PlainText);
        QFont nameFont = name->font();
        nameFont.setPixelSize(20);
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        column->addWidget(name, 0, Qt::AlignHCenter);
        m_hint = new QLabel(this);
        m_hint->setObjectName(QStringLiteral("index-empty-hint"));
        m_hint->setTextFormat(Qt::PlainText);
        m_hint->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(m_hint, 0, Qt::AlignHCenter);
        column->addStretch(1);
        retranslate();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }

private:
    void retranslate() { m_hint->setText(Index::emptyHint(LocaleTool::instance().locale().countryCode)); }

    QLabel *m_hint = nullptr;
};

std::optional<Navigator::KeyedPage> chatPageFor(const std::optional<SessionEntity> &session)
{
    if (!session)
        return std::nullopt;
    const SessionEntity conversation = *session;
    return Navigator::KeyedPage{conversation.cacheKey(), [conversation]() -> QWidget * {
                                    const QVariant argument = QVariant::fromValue(conversation);
                                    if (conversation.chatType == 2)
                                        return new ChatGroup(argument);
                                    return new Chat(argument);
                                }};
}

} // namespace

QString Index::emptyHint(const std::optional<QString> &countryCode)
{
    if (countryCode && *countryCode == QLatin1String("TW"))
        return QStringLiteral("從左側選擇一個會話開始聊天");
    return QStringLiteral("从左侧选择一个会话开始聊天");
}

Index::Index(bool isActive, std::optional<SessionEntity> desktopSession, QWidget *parent)
    : QWidget(parent), m_isActive(isActive), m_desktopSession(std::move(desktopSession))
{
    setObjectName(QStringLiteral("Index"));
    // The conversation list comes with the messaging screens; its title stands in for it.
    auto *list = new PlaceholderPage(QStringLiteral("消息"));
    list->setObjectName(QStringLiteral("index-list"));
    m_detail = new DesktopDetailNavigator(new EmptyConversationPane, std::nullopt, [this] {
        // The user closed the conversation (or it closed itself).
        m_selected.reset();
        m_detail->setPage(std::nullopt);
        m_workspace->setShowDetail(false);
    });
    m_workspace = new DesktopWorkspace(list, m_detail, false, this);
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
    if (m_isActive && m_desktopSession)
        selectSession(m_desktopSession);
}

void Index::selectSession(std::optional<SessionEntity> session)
{
    m_selected = std::move(session);
    m_detail->setPage(chatPageFor(m_selected));
    m_workspace->setShowDetail(m_selected.has_value());
}

void Index::setActive(bool isActive)
{
    if (m_isActive == isActive)
        return;
    m_isActive = isActive;
    if (!isActive) {
        // Coming back to the tab shows the placeholder, not what was open before.
        selectSession(std::nullopt);
        return;
    }
    if (m_desktopSession)
        selectSession(m_desktopSession);
}

void Index::setDesktopSession(std::optional<SessionEntity> session)
{
    const bool changed = !sameConversation(m_desktopSession, session);
    m_desktopSession = std::move(session);
    if (m_isActive && changed && m_desktopSession)
        selectSession(m_desktopSession);
}
