/*
 * Turns a typed group number into an opened group card or a toast that says why there is none. The
 * button and Enter both reach startSearch, which starts the coroutine _search unless m_searching
 * is already set. _search trims the text, raises the flag, waits for ApiGroup, and then either
 * navigates to a SearchGroupInfo holding the parsed record or picks a message. The flag is lowered
 * again before searchFinished is emitted. If the page is destroyed during the wait, the coroutine
 * stops without a toast or a signal.
 */
#include "app/views/chat/group/search_group_number.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/search_group_info.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "l10n/s.h"

namespace {

// A function rather than a constant, so the text is taken from S::current() at each use and not
// fixed at program start.
QString kSearchGroupNotFound()
{
    return S::current()->group_search_not_found();
}

constexpr int kSearchGroupBoxRadius = 10;

} // namespace

SearchGroupNumber::SearchGroupNumber(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchGroupNumber"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(S::current()->dynamics_search_group(), this);
    m_navBar->setLeading(FNavBar::backButton());
    layout->addWidget(m_navBar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(15, 15, 15, 15);
    body->setSpacing(0);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("searchGroupNumberInput"));
    m_input->setPlaceholderText(S::current()->group_search_number_hint());
    // Only a hint for on-screen keyboards; the validator below is what restricts the text.
    m_input->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits, with blanks around them tolerated (the search trims them).
    m_input->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*[0-9]*\\s*")), m_input));
    m_input->setFixedHeight(46);
    // The two-argument arg call fills %1 and %2 in one pass, and the chained call then fills the
    // lowest marker left, %3, with the radius.
    m_input->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:%3px;"
                       "padding:0 12px;font-size:16px;}")
            .arg(theme.card.name(QColor::HexRgb), ThemeManager::currentTextColor().name(QColor::HexRgb))
            .arg(kSearchGroupBoxRadius));
    body->addWidget(m_input);
    body->addSpacing(18);
    m_button = new QPushButton(S::current()->search(), this);
    m_button->setObjectName(QStringLiteral("searchGroupNumberButton"));
    m_button->setFixedHeight(kButtonHeight);
    m_button->setCursor(Qt::PointingHandCursor);
    // A radius of half the height, 46 / 2 = 23, makes the ends fully round. The disabled rule
    // repeats the normal colours, so the button keeps its look while a search has it disabled.
    m_button->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;"
                       "font-size:16px;font-weight:600;}"
                       "QPushButton:disabled{background:%1;color:white;}")
            .arg(theme_constants::accentColor.name(QColor::HexRgb))
            .arg(kButtonHeight / 2));
    body->addWidget(m_button);
    body->addStretch(1);
    layout->addLayout(body, 1);

    connect(m_button, &QPushButton::clicked, this, &SearchGroupNumber::startSearch);
    // QLineEdit emits returnPressed only when its validator accepts the text. The pattern also
    // accepts empty and blank text, so Enter on an empty field still reaches _search and its hint
    // toast.
    connect(m_input, &QLineEdit::returnPressed, this, &SearchGroupNumber::startSearch);
}

// Gets the presses that no child widget has accepted, such as those on the free area below the
// button.
void SearchGroupNumber::mousePressEvent(QMouseEvent *event)
{
    // A tap outside the input takes the keyboard focus away.
    m_input->clearFocus();
    QWidget::mousePressEvent(event);
}

void SearchGroupNumber::startSearch()
{
    // One search at a time: a second one would open a second card.
    if (m_searching)
        return;
    // A QCoro task runs at once up to its first wait, and _search sets m_searching before that
    // wait. The guard above is therefore already in force when this call returns.
    startDetached(_search(), "SearchGroupNumber._search");
}

// Keeps the flag, the button text and the enabled state in step. Disabling the button stops clicks
// only; Enter is held back by the flag in startSearch.
void SearchGroupNumber::setSearching(bool searching)
{
    m_searching = searching;
    m_button->setText(searching ? S::current()->group_searching() : S::current()->search());
    m_button->setEnabled(!searching);
}

// The check for a running search sits in startSearch, not here, so a direct caller has to look at
// isSearching() first.
QCoro::Task<void> SearchGroupNumber::_search()
{
    // For example " 1024 " is sent as "1024", while blanks alone become empty and end in the hint
    // below.
    const QString number = m_input->text().trimmed();
    // Ends before setSearching(true), so the button never changes and there is no state to undo.
    if (number.isEmpty()) {
        IMToast::showDetached(S::current()->group_search_number_hint());
        emit searchFinished();
        co_return;
    }
    QPointer<SearchGroupNumber> self(this);
    setSearching(true);
    const BaseResponse response = co_await ApiGroup::instance().queryGroupInfoByGroupNumber(number);
    // The page was destroyed during the wait, so neither the button nor the signal may be touched.
    if (!self)
        co_return;
    QString toast;
    if (response.isSuccess()) {
        const QString plain = response.getData();
        // A successful reply can still carry no group: the data is then empty or the JSON text
        // null.
        if (plain.isEmpty() || plain == QLatin1String("null")) {
            toast = kSearchGroupNotFound();
        } else {
            // Text that does not parse, a value fromJson rejects and a record without an id all
            // count as not found. The card needs the id, both to open the chat and to join.
            const auto parsed = json_util::parse(plain);
            const auto record = parsed ? GroupInfoEntity::fromJson(*parsed) : std::nullopt;
            if (!record || !record->hasId())
                toast = kSearchGroupNotFound();
            else
                startDetached(
                    RouterManager::navigateTo(this, new SearchGroupInfo(QVariant::fromValue(*record))),
                    "SearchGroupNumber: card");
        }
    } else {
        // On a failed request the service's own message is preferred, and the not-found text fills
        // in when there is none.
        const QString message = response.serviceMsg();
        toast = message.isEmpty() ? kSearchGroupNotFound() : message;
    }
    // toast is still empty only when a card was opened, so the user gets either a card or a
    // message.
    if (!toast.isEmpty())
        IMToast::showDetached(toast);
    // Lowered before the signal, so a slot on searchFinished sees isSearching() as false and can
    // start the next search.
    setSearching(false);
    emit searchFinished();
}
