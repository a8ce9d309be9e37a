/*
 * Provides two text entry dialogs, one with a multi-line field and a character counter, the other
 * with a single line. Both build their title, buttons, width and rounded background with the same
 * local helpers. Text over the limit is cut back as soon as the field changes, so text() yields
 * what the confirm callback should receive at any time. Cancel removes the dialog from its
 * navigator, while confirm only calls the callback and leaves the dialog open.
 */
#include "app/views/chat/widget/input_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/text_characters.h"
#include "l10n/s.h"

namespace {

constexpr int kInputDialogRadius = 12;
constexpr int kInputDialogSide = 15;
constexpr int kInputDialogWidth = 345;
const QColor kInputDialogBlue = QColor::fromRgba(0xFF0063FF);

QPushButton *inputDialogButton(const QString &text, const QString &name, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(16);
    button->setFont(font);
    // color.name() gives "#rrggbb", so any transparency in the colour is dropped here.
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;}").arg(color.name()));
    return button;
}

QLabel *inputDialogTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("inputDialogTitle"));
    // Keeps a title containing markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    // The colour is read once, so a dialog already open keeps its title colour when the theme
    // changes.
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(palette);
    return label;
}

QHBoxLayout *inputDialogTopRow(QPushButton *cancel, QLabel *title, QPushButton *complete)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cancel);
    // Only the title stretches; the buttons keep their natural widths at the two ends.
    row->addWidget(title, 1);
    row->addWidget(complete);
    return row;
}

// The width the dialog asks for: the window's width less the side margins.
int inputDialogWidthIn(const QWidget *dialog)
{
    // A parent 400 wide gives 400 - 30 = 370. Without a parent, or with one no wider than the two
    // margins together, the fixed 345 is used.
    const QWidget *host = dialog->parentWidget();
    return host && host->width() > 2 * kInputDialogSide ? host->width() - 2 * kInputDialogSide
                                                        : kInputDialogWidth;
}

// Both dialogs have a translucent window background, so this fill is all that shows behind their
// children, and the corners outside the path stay clear.
void inputDialogPaint(QWidget *dialog, const QColor &background)
{
    QPainter painter(dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(dialog->rect()), kInputDialogRadius, kInputDialogRadius);
    painter.fillPath(path, background);
}

// Does nothing when the dialog is not inside a navigator.
void inputDialogClose(QWidget *dialog)
{
    if (Navigator *navigator = Navigator::maybeOf(dialog))
        navigator->removeRoute(dialog);
}

QString inputDialogFieldStyle()
{
    // Light grey in either theme; the typed text keeps the theme's text colour.
    return QStringLiteral("border:none;border-radius:8px;background:rgba(128,128,128,0.12);padding:6px;");
}

} // namespace

InputDialog::InputDialog(QColor background, QString title, double height, QString hint, QString initialText,
                         std::function<void(const QString &)> onConfirm, QWidget *parent)
    : QWidget(parent), m_background(std::move(background)), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("InputDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The dialog itself takes the focus its navigator hands out, so the field stays unfocused.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 24);
    column->setSpacing(0);
    m_cancel = inputDialogButton(S::current()->cancel(), QStringLiteral("inputDialogCancel"),
                                 QColor::fromRgba(0xFF999999), this);
    m_complete = inputDialogButton(S::current()->complete(), QStringLiteral("inputDialogComplete"),
                                   kInputDialogBlue, this);
    m_title = inputDialogTitle(title, this);
    auto *top = inputDialogTopRow(m_cancel, m_title, m_complete);
    top->setContentsMargins(8, 0, 8, 0);
    column->addLayout(top);
    column->addSpacing(16);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("inputDialogField"));
    m_field->setPlaceholderText(hint);
    // Cut before textChanged is connected, so an overlong initial text never reaches the handler.
    m_field->setPlainText(text_characters::cut(initialText, kLimit));
    m_field->setFixedHeight(qRound(height));
    m_field->setStyleSheet(inputDialogFieldStyle());
    // Tab moves on to the next widget instead of typing a tab character.
    m_field->setTabChangesFocus(true);
    auto *fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(24, 0, 24, 0);
    fieldRow->setSpacing(4);
    fieldRow->addWidget(m_field);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("inputDialogCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;"));
    fieldRow->addWidget(m_counter);
    column->addLayout(fieldRow);

    connect(m_field, &QPlainTextEdit::textChanged, this, &InputDialog::onTextChanged);
    connect(m_cancel, &QPushButton::clicked, this, &InputDialog::dismiss);
    connect(m_complete, &QPushButton::clicked, this, [this] {
        if (m_onConfirm)
            m_onConfirm(text());
    });
    // Fills in the counter for the initial text. It has to come after m_field and m_counter are
    // created, since the handler uses both.
    onTextChanged();
}

QString InputDialog::text() const
{
    return m_field->toPlainText();
}

// Runs after every edit, whether typed, pasted or set from code, and leaves at most kLimit
// characters in the field.
void InputDialog::onTextChanged()
{
    const QString typed = m_field->toPlainText();
    const QString cut = text_characters::cut(typed, kLimit);
    // cut() shortens the text only when it is over the limit, so equal lengths mean there is
    // nothing to replace. Rewriting the field each time would reset the cursor and the undo
    // history on every keystroke.
    if (cut.size() != typed.size()) {
        // Without the blocker, setPlainText() would emit textChanged and enter this method again.
        const QSignalBlocker blocker(m_field);
        m_field->setPlainText(cut);
        // setPlainText() puts the cursor at the start, so typing would otherwise continue in front
        // of the text.
        m_field->moveCursor(QTextCursor::End);
    }
    // Reads the field again instead of using `typed`, so after a cut the counter shows what was
    // kept.
    m_counter->setText(
        QStringLiteral("%1/%2").arg(text_characters::count(m_field->toPlainText())).arg(kLimit));
}

// Closes without calling the confirm callback, so the typed text is discarded.
void InputDialog::dismiss()
{
    inputDialogClose(this);
}

QSize InputDialog::sizeHint() const
{
    // The width follows the parent, while the height is whatever the layout needs for its rows,
    // including the field height given to the constructor.
    return QSize(inputDialogWidthIn(this), layout()->sizeHint().height());
}

void InputDialog::paintEvent(QPaintEvent *)
{
    inputDialogPaint(this, m_background);
}

InputLineDialog::InputLineDialog(QString title, QString hint, QString initialText, int limit,
                                 std::function<void(const QString &)> onConfirm, QWidget *parent)
    : QWidget(parent), m_limit(limit), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("InputLineDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(16);
    m_title = inputDialogTitle(title, this);
    column->addWidget(m_title);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("inputLineField"));
    m_field->setPlaceholderText(hint);
    m_field->setText(text_characters::cut(initialText, m_limit));
    m_field->setFixedHeight(40);
    m_field->setStyleSheet(inputDialogFieldStyle());
    column->addWidget(m_field);
    // The navigator focuses the dialog when it opens; the field takes that focus.
    setFocusProxy(m_field);
    m_cancel = inputDialogButton(S::current()->cancel(), QStringLiteral("inputLineCancel"),
                                 QColor::fromRgba(0xFF999999), this);
    m_complete = inputDialogButton(S::current()->complete(), QStringLiteral("inputLineComplete"),
                                   kInputDialogBlue, this);
    auto *buttons = new QHBoxLayout;
    // Equal stretch gives both buttons half of the row, whatever the length of their labels.
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_complete, 1);
    column->addLayout(buttons);

    // Same cut as in InputDialog, but with the limit given to the constructor and no counter to
    // refresh. QLineEdit::setText() leaves the cursor at the end, so it need not be moved.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &typed) {
        const QString cut = text_characters::cut(typed, m_limit);
        if (cut.size() != typed.size()) {
            const QSignalBlocker blocker(m_field);
            m_field->setText(cut);
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &InputLineDialog::dismiss);
    connect(m_complete, &QPushButton::clicked, this, [this] {
        if (m_onConfirm)
            m_onConfirm(text());
    });
}

QString InputLineDialog::text() const
{
    return m_field->text();
}

void InputLineDialog::dismiss()
{
    inputDialogClose(this);
}

QSize InputLineDialog::sizeHint() const
{
    return QSize(inputDialogWidthIn(this), layout()->sizeHint().height());
}

// Asks for the card colour at each paint, whereas InputDialog keeps the background it was
// constructed with.
void InputLineDialog::paintEvent(QPaintEvent *)
{
    inputDialogPaint(this, ThemeManager::currentCardColor());
}
