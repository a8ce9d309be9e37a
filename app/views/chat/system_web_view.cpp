/*
 * Shows one notice in a stack of three pages, a spinner, the text and a retry button, and switches
 * between them as a load proceeds. The constructor builds the pages and ends by calling
 * startLoad(), which shows the spinner and runs load() detached; load() awaits
 * _loadDesktopNotice() and selects the text or the retry page. The stack's index is the only
 * record of the state, and stateName() reads it back from there.
 */
#include "app/views/chat/system_web_view.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/api/api_chat.h"
#include "app/components/f_nav_bar.h"
#include "app/components/spin_kit_circle.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/locale_tool.h"
#include "app/views/chat/entity/system_notice_msg_entity.h"
#include "app/views/legal/legal_html.h"
#include "l10n/s.h"

namespace {

// The format is fixed to plain text because a QLabel otherwise guesses, and would render text that
// looks like HTML as markup.
QLabel *noticeSelectableLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The values are indices into m_stack, so they must follow the order in which the constructor adds
// the pages.
enum NoticePage { kNoticeLoading = 0, kNoticeText = 1, kNoticeRetry = 2 };

} // namespace

SystemWebView::SystemWebView(std::int64_t noticeId, QString title, std::int64_t time, QWidget *parent)
    : QWidget(parent), m_noticeId(noticeId), m_title(std::move(title)), m_time(time)
{
    setObjectName(QStringLiteral("SystemWebView"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FNavBar(S::current()->circle_detail(), this));
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    auto *loading = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(loading);
    m_spinner = new SpinKitCircle(QColor(0x99, 0x99, 0x99), 32, 1200, loading);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto *scroll = new QScrollArea(m_stack);
    // The content takes the width of the viewport, which makes the labels wrap there instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 16, 16, 16);
    contentColumn->setSpacing(8);
    m_titleLabel = noticeSelectableLabel(content, QStringLiteral("notice.title"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setText(m_title);
    m_date = new QLabel(content);
    m_date->setObjectName(QStringLiteral("notice.date"));
    m_date->setTextFormat(Qt::PlainText);
    m_date->setStyleSheet(QStringLiteral("color: #999999;"));
    m_date->setText(comment_util::timestampToDateString(m_time));
    m_text = noticeSelectableLabel(content, QStringLiteral("notice.text"));
    contentColumn->addWidget(m_titleLabel);
    contentColumn->addWidget(m_date);
    contentColumn->addWidget(m_text);
    // Takes up the spare height, so a short notice stays at the top.
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);

    auto *failed = new QWidget(m_stack);
    auto *failedColumn = new QVBoxLayout(failed);
    m_retry = new QPushButton(
        S::current()->notice_reload(), failed);
    m_retry->setObjectName(QStringLiteral("notice.retry"));
    m_retry->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: #0063FF; color: white; border: none;"
                                          " border-radius: 18px; padding: 8px 20px; }"));
    failedColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    m_stack->addWidget(failed);
    connect(m_retry, &QPushButton::clicked, this, &SystemWebView::startLoad);

    // Comes last: a QCoro task runs at once up to its first suspension, so the stack and the
    // labels must exist by now.
    startLoad();
}

SystemWebView::~SystemWebView() = default;

QString SystemWebView::stateName() const
{
    switch (m_stack->currentIndex()) {
    case kNoticeText:
        return QStringLiteral("text");
    case kNoticeRetry:
        return QStringLiteral("retry");
    default:
        return QStringLiteral("loading");
    }
}

void SystemWebView::startLoad()
{
    // The spinner goes up before load() starts; the other way round, a load that finished without
    // suspending would have its result covered.
    m_stack->setCurrentIndex(kNoticeLoading);
    startDetached(load(), "load a system notice");
}

QCoro::Task<void> SystemWebView::load()
{
    // With load 1 still waiting, a second load raises m_generation to 2; when the answer to 1
    // arrives, 1 != 2 and it is dropped.
    const int generation = ++m_generation;
    QPointer<SystemWebView> self(this);
    const std::optional<QString> text = co_await _loadDesktopNotice(m_noticeId);
    // `self` is tested first, since m_generation is a member and must not be read once the page is
    // gone.
    if (!self || generation != m_generation)
        co_return;
    if (!text) {
        m_stack->setCurrentIndex(kNoticeRetry);
        co_return;
    }
    const QString empty = S::current()->notice_no_body();
    // An empty text is still a successful load: it shows the "no body" line, not the retry page.
    m_text->setText(text->isEmpty() ? empty : *text);
    m_stack->setCurrentIndex(kNoticeText);
}

// Static with the id taken by value, so it can go on after the page is destroyed without touching
// a member.
QCoro::Task<std::optional<QString>> SystemWebView::_loadDesktopNotice(std::int64_t noticeId)
{
    const BaseResponse response = co_await ApiChat::instance().getSysNoticeDetail(noticeId);
    if (!response.isSuccess() || !response.data.is_object())
        co_return std::nullopt;
    try {
        const SystemNoticeMsgEntity notice = SystemNoticeMsgEntity::fromJson(response.data);
        // `content` wins whenever it is present, even if empty; `introduce` is used only when
        // `content` is absent.
        const QString html = notice.content ? *notice.content : notice.introduce.value_or(QString());
        co_return legal_html::fragmentToText(html);
    } catch (const std::exception &) {
        // An exception while reading the reply ends as "no text", so load() offers a retry just as
        // after a failed request.
        co_return std::nullopt;
    }
}
