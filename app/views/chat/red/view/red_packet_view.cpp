/*
 * Presents the form for sending a red packet and keeps its state in a controller. Edits go from
 * the fields to the controller, the amount and the greeting through filters that may change the
 * text first. The controller's changed signal brings refresh(), which decides which cards are
 * visible and rewrites the labels and the total. refresh() never writes into the input fields, so
 * typing and caret are left alone. The send button hands over to the controller, which by then has
 * what the field handlers passed on.
 */
#include "app/views/chat/red/view/red_packet_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_characters.h"
#include "app/views/chat/red/controller/red_packet_controller.h"
#include "app/views/chat/red/view/amount_text_input_formatter.h"
#include "app/views/chat/red/view/red_page_kit.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"

namespace {

constexpr int kRedRowHeight = 52;

// The style rule is tied to the object name, so the background and the rounded corners apply to
// the card and are not inherited by the widgets inside it. The cards share that name, so it cannot
// be used to find a particular one.
QWidget *redCard(const AppTheme &theme, QWidget *parent)
{
    auto *card = new QWidget(parent);
    // Makes the plain widget paint the background its style sheet asks for.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setObjectName(QStringLiteral("redPacketCard"));
    card->setStyleSheet(
        QStringLiteral("#redPacketCard{background:%1;border-radius:8px;}").arg(theme.card.name()));
    return card;
}

// For fixed texts that nobody looks up later, hence the empty object name.
QLabel *redText(const QString &text, int pixelSize, const QColor &colour, QWidget *parent)
{
    QLabel *label = red_page_kit::label(QString(), pixelSize, colour, parent);
    label->setText(text);
    return label;
}

QLineEdit *redField(const QString &hint, const AppTheme &theme, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setFrame(false);
    QFont font = field->font();
    font.setPixelSize(16);
    field->setFont(font);
    // The cards carry style sheets, so the field is styled by one too: the palette alone would lose its
    // base colour to the style sheet engine's default.
    field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}")
                             .arg(theme.onSurface.name()));
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, red_page_kit::kGrey);
    field->setPalette(pal);
    return field;
}

// A card row: a label on the left, a right-aligned field, and an optional unit after it.
QWidget *redFieldRow(QLabel *label, QLineEdit *field, const QString &unit, const AppTheme &theme,
                     QWidget *parent)
{
    QWidget *card = redCard(theme, parent);
    card->setFixedHeight(kRedRowHeight);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    // Label and field arrive with the page as parent. Moving them under the card makes them hide
    // and die together with it, which refresh() relies on when it hides the count row.
    label->setParent(card);
    row->addWidget(label);
    field->setParent(card);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the field all the width that the label and the unit leave.
    row->addWidget(field, 1);
    if (!unit.isEmpty())
        row->addWidget(redText(unit, 16, theme.onSurface, card));
    return card;
}

} // namespace

// The controller is made first because the connections below need it. The fields are connected one
// way, towards the controller, and refresh() is the way back.
RedPacketView::RedPacketView(std::optional<QVariant> arguments, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RedPacketView"));
    m_controller = new RedPacketController(arguments, this);
    const S *s = S::current();
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    setAutoFillBackground(true);
    QPalette pagePalette = palette();
    pagePalette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pagePalette);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(s->z_send_red_title(), this);
    page->addWidget(m_navBar);

    m_tabs = new QWidget(this);
    m_tabs->setObjectName(QStringLiteral("redPacketKindTabs"));
    m_tabs->setAttribute(Qt::WA_StyledBackground);
    m_tabs->setStyleSheet(QStringLiteral("#redPacketKindTabs{background:%1;}").arg(theme.card.name()));
    // Fills m_tabButtons as well as the layout. A tap just sets the kind; the checked state and
    // the visible cards follow through refresh().
    m_tabs->setLayout(red_page_kit::tabRow(RedPacketController::kindLabels(), QStringLiteral("redPacketKind"),
                                           theme, m_tabs, m_tabButtons,
                                           [this](int kind) { m_controller->setKindIndex(kind); }));
    page->addWidget(m_tabs);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);

    QWidget *recipientCard = redCard(theme, this);
    recipientCard->setFixedHeight(kRedRowHeight);
    auto *recipientLayout = new QHBoxLayout(recipientCard);
    recipientLayout->setContentsMargins(16, 0, 12, 0);
    // The row must stay a direct child of its card: refresh() hides the card through the row's
    // parentWidget().
    m_recipientRow = new SettingsRow(s->z_send_red_tip_8(), true, recipientCard);
    m_recipientRow->setObjectName(QStringLiteral("redPacketRecipient"));
    recipientLayout->addWidget(m_recipientRow);
    // Choosing a recipient is a coroutine, started detached because a click handler cannot wait
    // for it. The view takes the name from the controller at the next refresh().
    connect(m_recipientRow, &QAbstractButton::clicked, this, [this] {
        startDetached(m_controller->chooseRecipient(), "RedPacketView: choose the recipient");
    });
    body->addWidget(recipientCard);

    m_countField = redField(s->z_send_red_tip_5(), theme, this);
    m_countField->setObjectName(QStringLiteral("redPacketCount"));
    // The validator must match the whole text, so "12" is taken and "1a" is refused. An empty
    // field is valid, and there is no upper limit here, so the controller can receive an empty
    // string or a very long number.
    m_countField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_countField));
    m_countRow = redFieldRow(redText(s->z_send_red_tip_7(), 16, theme.onSurface, this), m_countField,
                             s->z_send_red_tip_6(), theme, this);
    // textChanged also fires for text set by code, so the controller hears of that too.
    connect(m_countField, &QLineEdit::textChanged, m_controller, &RedPacketController::setCount);
    body->addWidget(m_countRow);

    m_amountLabel = red_page_kit::label(QString(), 16, theme.onSurface, this);
    m_amountLabel->setObjectName(QStringLiteral("redPacketAmountLabel"));
    m_amountField = redField(QStringLiteral("￥0.00"), theme, this);
    m_amountField->setObjectName(QStringLiteral("redPacketAmount"));
    body->addWidget(redFieldRow(m_amountLabel, m_amountField, QString(), theme, this));
    // textEdited fires for user edits alone. Text put in by code does not pass the formatter and
    // does not update m_acceptedAmount, so the two would differ after a plain setText on this
    // field.
    connect(m_amountField, &QLineEdit::textEdited, this, &RedPacketView::onAmountEdited);

    QWidget *greetingCard = redCard(theme, this);
    greetingCard->setFixedHeight(kRedRowHeight);
    auto *greetingLayout = new QHBoxLayout(greetingCard);
    greetingLayout->setContentsMargins(16, 0, 16, 0);
    m_greetingField = redField(s->z_send_red_tip_3(), theme, greetingCard);
    m_greetingField->setObjectName(QStringLiteral("redPacketGreeting"));
    greetingLayout->addWidget(m_greetingField);
    // Unlike the amount, the greeting is cut to its limit also when code sets it, as textChanged
    // fires for both.
    connect(m_greetingField, &QLineEdit::textChanged, this, &RedPacketView::onGreetingChanged);
    body->addWidget(greetingCard);

    auto *totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(0, 24, 0, 12);
    totalRow->addStretch(1);
    QLabel *yuan = redText(QStringLiteral("￥"), 22, theme.onSurface, this);
    QFont yuanFont = yuan->font();
    yuanFont.setBold(true);
    yuan->setFont(yuanFont);
    totalRow->addWidget(yuan, 0, Qt::AlignBottom);
    m_totalLabel = red_page_kit::label(QString(), 44, theme.onSurface, this);
    m_totalLabel->setObjectName(QStringLiteral("redPacketTotal"));
    QFont totalFont = m_totalLabel->font();
    totalFont.setBold(true);
    m_totalLabel->setFont(totalFont);
    totalRow->addWidget(m_totalLabel, 0, Qt::AlignBottom);
    totalRow->addStretch(1);
    body->addLayout(totalRow);

    m_sendButton = new QPushButton(s->z_send_red_tip_4(), this);
    m_sendButton->setObjectName(QStringLiteral("redPacketSend"));
    m_sendButton->setCursor(Qt::PointingHandCursor);
    m_sendButton->setFixedHeight(46);
    m_sendButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;font-size:17px;}"
                       "QPushButton:pressed{background:#D9402F;}")
            .arg(red_page_kit::kRed.name()));
    connect(m_sendButton, &QPushButton::clicked, m_controller, &RedPacketController::sendRedPacket);
    body->addWidget(m_sendButton);
    page->addLayout(body);
    page->addStretch(1);

    connect(m_controller, &RedPacketController::changed, this, &RedPacketView::refresh);
    // Called once by hand, since the labels are still empty and the visibility of the cards is not
    // yet decided.
    refresh();
}

// Visibility follows from two facts, group or not and the kind. A group with the exclusive kind
// shows the tabs and the recipient but no count; a group with another kind shows the tabs and the
// count but no recipient; without a group both the tabs and the count are hidden.
void RedPacketView::refresh()
{
    const S *s = S::current();
    const int kind = m_controller->kindIndex();
    m_tabs->setVisible(m_controller->hasGroupId());
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons.at(i)->setChecked(i == kind);
    // Hides the whole card, not just the row, or an empty box would stay in the column.
    m_recipientRow->parentWidget()->setVisible(kind == RedPacketController::exclusive);
    m_recipientRow->setValue(m_controller->recipientName());
    m_countRow->setVisible(m_controller->hasGroupId() && kind != RedPacketController::exclusive);
    m_amountLabel->setText(kind == RedPacketController::normal ? s->z_send_red_tip_18()
                                                               : s->z_send_red_tip_2());
    m_totalLabel->setText(m_controller->totalText());
}

// The formatter compares the new text with the last accepted one, so m_acceptedAmount has to be
// updated after every edit, kept or refused.
void RedPacketView::onAmountEdited(const QString &text)
{
    const QString kept = AmountTextInputFormatter::formatEditUpdate(m_acceptedAmount, text);
    // Say "12.34" is accepted and a 9 typed after the point gives "12.934" with the caret at 4. If
    // the formatter keeps "12.34", one character is dropped and the caret goes to 3, right after
    // the point again. Both ends are clamped to stay inside the kept text.
    if (kept != text) {
        // The refused edit is undone with the caret where it stood before it.
        const int caret = std::max(0, m_amountField->cursorPosition() - int(text.size() - kept.size()));
        // setText emits textChanged and moves the caret to the end. The blocker keeps the
        // correction silent, and the caret is worked out before the call and put back after it.
        const QSignalBlocker blocker(m_amountField);
        m_amountField->setText(kept);
        m_amountField->setCursorPosition(std::min(caret, int(kept.size())));
    }
    m_acceptedAmount = kept;
    m_controller->setAmount(kept);
}

// Without the blocker, setText would emit textChanged and enter this method a second time. As it
// is, the controller gets the cut text exactly once. After a cut the caret stands at the end of
// the field.
void RedPacketView::onGreetingChanged(const QString &text)
{
    const QString cut = text_characters::cut(text, RedPacketController::kGreetingLimit);
    if (cut != text) {
        const QSignalBlocker blocker(m_greetingField);
        m_greetingField->setText(cut);
    }
    m_controller->setGreeting(cut);
}
