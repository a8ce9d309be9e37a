/*
 * Builds the rows, cards and bottom sheet of the meeting forms, with small helpers for numbers,
 * times and the clipboard. A tap on DurationRow starts its pick() coroutine, which awaits
 * DurationSheet::pick(); that shows the sheet through showSheet(), and the sheet's buttons end the
 * wait by removing its route with a value or with none. The wheel's index travels back as a
 * QVariant and is checked against kDurationChoices before it becomes the row's minutes and text.
 * The number and password rows keep their state in their own widgets and read it from there when
 * asked.
 */
#include "app/views/meeting/meeting_form.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/theme_divider.h"
#include "app/components/wheel_picker.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "l10n/s.h"

// Outside the namespace: the resource's initialiser is a global function.
static void initMeetingFormIcons()
{
    // formIcon() comes through here before each lookup, so the icon paths resolve even when the
    // resource is linked from a static library, where it is not registered by itself.
    Q_INIT_RESOURCE(meeting_form_icons);
}

namespace meeting_form {

namespace {

constexpr int kFormRowHeight = 52;
constexpr int kSheetRadius = 12;
// How many eight-digit numbers there are without a leading zero: 99999999 - 10000000 + 1.
constexpr quint32 kNumberSpan = 90000000;
constexpr quint32 kNumberBase = 10000000;

QIcon formIcon(const char *name)
{
    initMeetingFormIcons();
    return QIcon(QStringLiteral(":/meeting_form/%1.svg").arg(QLatin1String(name)));
}

QPushButton *formHeaderButton(const QString &text, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: 15px; padding: 0 14px; }")
            .arg(color.name()));
    return button;
}

} // namespace

QString makeMeetingNumber()
{
    // bounded() excludes its limit, so a draw of 0 gives 10000000 and the highest draw, 89999999,
    // gives 99999999. Nothing here checks whether the number is already taken.
    return QString::number(QRandomGenerator::system()->bounded(kNumberSpan) + kNumberBase);
}

int durationIndex(int minutes)
{
    // For 90 this answers 1; for 45, which is not offered, it falls through to 0, so the result is
    // always a valid row for the wheel.
    for (size_t i = 0; i < kDurationChoices.size(); ++i) {
        if (kDurationChoices[i] == minutes)
            return int(i);
    }
    return 0;
}

QString startTimeText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void copyMeetingId(QWidget *page, const QString &number)
{
    // Static, so the pattern is built once. A number shown as "123 456 789" is copied as
    // "123456789".
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString digits = number;
    digits.remove(blanks);
    QGuiApplication::clipboard()->setText(digits);
    TextToast::show(page, S::current()->meeting_number_copied());
}

QPushButton *makeDoneButton(QWidget *parent)
{
    auto *button = new QPushButton(S::current()->complete(), parent);
    button->setObjectName(QStringLiteral("meetingDone"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: 15px; padding: 0 8px; }")
            .arg(kAccent.name()));
    return button;
}

QCoro::Task<std::optional<QVariant>> showSheet(QWidget *context, QWidget *sheet)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    // Hands the navigator's task on to the caller, who awaits it for the sheet's result.
    return Navigator::showBottomSheet(context, sheet, options);
}

SheetHeader::SheetHeader(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    m_cancel = formHeaderButton(S::current()->cancel(), kHint, this);
    m_cancel->setObjectName(QStringLiteral("meetingSheetCancel"));
    m_confirm = formHeaderButton(S::current()->sure(), kAccent, this);
    m_confirm->setObjectName(QStringLiteral("meetingSheetConfirm"));
    m_title = new QLabel(title, this);
    // The title is shown literally, even if it contains markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    row->addWidget(m_cancel);
    // The stretch gives the title the width left between the two buttons, and it is centred in
    // that space.
    row->addWidget(m_title, 1);
    row->addWidget(m_confirm);
}

MeetingSheet::MeetingSheet(const QString &title, int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);
    m_header = new SheetHeader(title, this);
    // The fixed vertical policy holds the header at its hinted height, so the body, added with
    // stretch 1, gets the rest of the sheet.
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_header);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(16, 4, 16, 0);
    column->addLayout(m_body, 1);
    connect(m_header->cancelButton(), &QPushButton::clicked, this, &MeetingSheet::cancel);
    connect(m_header->confirmButton(), &QPushButton::clicked, this, &MeetingSheet::confirm);
}

void MeetingSheet::cancel()
{
    closeWith(std::nullopt);
}

void MeetingSheet::confirm()
{
    // Asks the subclass at the moment of confirming, so the value is whatever its controls show
    // then.
    closeWith(confirmedValue());
}

void MeetingSheet::closeWith(std::optional<QVariant> result)
{
    // The sheet removes its own route by identity. The result goes with the removal: an empty
    // optional stands for cancelling, which the awaiting side can tell apart from a confirmed
    // value.
    if (Navigator *navigator = Navigator::of(this))
        navigator->removeRoute(this, std::move(result));
}

void MeetingSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The path runs 12 pixels past the bottom edge, so its lower curves fall outside the widget
    // and are clipped. For a sheet 280 high the path is 292 high and its lower curves begin at
    // 280, leaving the visible bottom corners square.
    path.addRoundedRect(QRectF(rect().adjusted(0, 0, 0, kSheetRadius)), kSheetRadius, kSheetRadius);
    painter.fillPath(path, ThemeManager::currentCardColor());
}

DurationSheet::DurationSheet(int minutes, QWidget *parent)
    : MeetingSheet(S::current()->meeting_duration(), kHeight, parent)
{
    setObjectName(QStringLiteral("MeetingDurationSheet"));
    m_wheel = new WheelPicker(kRowHeight, this);
    m_wheel->setObjectName(QStringLiteral("meetingDurationWheel"));
    QStringList rows;
    // Rows are added in the order of kDurationChoices, so a wheel index is also an index into that
    // array; pick() relies on this.
    for (int choice : kDurationChoices)
        rows << S::current()->meeting_minutes(choice);
    m_wheel->setItems(rows, durationIndex(minutes));
    body()->addWidget(m_wheel, 1);
    m_wheel->setFocus();
}

QVariant DurationSheet::confirmedValue() const
{
    // Must stay an int, since pick() rejects a value of any other type.
    return m_wheel->currentIndex();
}

QCoro::Task<std::optional<int>> DurationSheet::pick(QWidget *context, int minutes)
{
    const std::optional<QVariant> result = co_await showSheet(context, new DurationSheet(minutes));
    // The type is tested before converting because toInt() turns an unusable value into 0, which
    // would pass for the first length.
    if (!result || result->typeId() != QMetaType::Int)
        co_return std::nullopt;
    const int index = result->toInt();
    // With six lengths the indexes 0 to 5 pass; -1 or 6 counts as no choice, so callers can index
    // the array without a check of their own.
    if (index < 0 || index >= int(kDurationChoices.size()))
        co_return std::nullopt;
    co_return index;
}

FormCard::FormCard(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void FormCard::addRow(QWidget *row)
{
    // The count covers dividers as well as rows: three rows make five items, with no divider above
    // the first or below the last.
    if (m_column->count() > 0)
        m_column->addWidget(new ThemeDivider(this, 16, 16));
    m_column->addWidget(row);
}

void FormCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, ThemeManager::currentCardColor());
}

FormRow::FormRow(const QString &label, bool tappable, QWidget *parent) : QWidget(parent), m_tappable(tappable)
{
    setMinimumHeight(kFormRowHeight);
    if (tappable)
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(6);
    auto *title = new QLabel(label, this);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(15);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch(1);
    // Sits after the stretch, so whatever addTrailing() puts in it is pushed to the right edge.
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(6);
    row->addLayout(m_trailing);
}

void FormRow::addTrailing(QWidget *widget)
{
    // Widgets appear from left to right in the order they are added.
    m_trailing->addWidget(widget, 0, Qt::AlignVCenter);
}

// Adds the value first and the chevron after it. The label is returned so that the caller can
// change the text later, as DurationRow does after a choice.
QLabel *FormRow::addValueWithChevron(const QString &value)
{
    auto *label = new QLabel(value, this);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    addTrailing(label);
    auto *chevron = new QLabel(this);
    chevron->setPixmap(formIcon("chevron").pixmap(QSize(16, 16)));
    addTrailing(chevron);
    return label;
}

void FormRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release and inside the row, so pressing and then dragging off it cancels.
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
        // Skipping the base handler leaves the event accepted, so it does not travel on to the
        // parent widget.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

DurationRow::DurationRow(QWidget *parent) : FormRow(S::current()->meeting_time(), true, parent)
{
    setObjectName(QStringLiteral("meetingDurationRow"));
    m_value = addValueWithChevron(S::current()->meeting_minutes(m_minutes));
    // A slot cannot await, so the coroutine is started detached; the text names the task.
    connect(this, &FormRow::tapped, this, [this] { startDetached(pick(), "meeting form: duration"); });
}

QCoro::Task<void> DurationRow::pick()
{
    // The row can be destroyed while the sheet is open, so the pointer is tested after the wait
    // and before any member is touched. A cancelled sheet leaves the length as it was.
    const QPointer<DurationRow> guard(this);
    const std::optional<int> index = co_await DurationSheet::pick(this, m_minutes);
    if (!guard || !index)
        co_return;
    // Index 3, for example, sets 120 minutes. The cast is sound because DurationSheet::pick() has
    // checked the range.
    m_minutes = kDurationChoices[size_t(*index)];
    m_value->setText(S::current()->meeting_minutes(m_minutes));
}

MeetingNumberRow::MeetingNumberRow(const QString &number, QWidget *page, QWidget *parent)
    : FormRow(S::current()->meeting_personal_number(), false, parent)
{
    m_number = new QLabel(number, this);
    m_number->setObjectName(QStringLiteral("meetingNumber"));
    m_number->setTextFormat(Qt::PlainText);
    QFont font = m_number->font();
    font.setPixelSize(15);
    m_number->setFont(font);
    m_number->setStyleSheet(QStringLiteral("color: %1;").arg(kHint.name()));
    addTrailing(m_number);
    m_copy = new QToolButton(this);
    m_copy->setObjectName(QStringLiteral("meetingNumberCopy"));
    m_copy->setIcon(formIcon("copy"));
    m_copy->setIconSize(QSize(20, 20));
    m_copy->setAutoRaise(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setToolTip(S::current()->long_click_msg_copy());
    addTrailing(m_copy);
    // The row does not own the page, which may go first; a click then does nothing. The number is
    // read from the label at the time of the click, so a text set later is what gets copied.
    const QPointer<QWidget> target(page);
    connect(m_copy, &QToolButton::clicked, this, [this, target] {
        if (target)
            copyMeetingId(target, m_number->text());
    });
}

PasswordRow::PasswordRow(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new FormRow(S::current()->meeting_password(), false, this);
    m_switch = new ChatSettingSwitch(kAccent, row);
    m_switch->setObjectName(QStringLiteral("meetingPasswordSwitch"));
    m_switch->setCheckable(true);
    row->addTrailing(m_switch);
    column->addWidget(row);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("meetingPasswordField"));
    m_field->setPlaceholderText(S::current()->meeting_password_hint());
    m_field->setEchoMode(QLineEdit::Password);
    // Asks input methods not to show, store or predict what is typed.
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_field->setMinimumHeight(44);
    // U+2022 as the mask on every platform style.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 8226; border: none; background: transparent;"
                       " padding: 0 16px; font-size: 15px; }"));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, kHint);
    m_field->setPalette(palette);
    // Starts hidden to match the switch, which is off until it is clicked or set.
    m_field->hide();
    column->addWidget(m_field);
    // clicked() comes from the user's action and not from setChecked(), so the setChecked() in
    // setPasswordEnabled() does not lead back here.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { setPasswordEnabled(on); });
}

bool PasswordRow::passwordEnabled() const
{
    return m_switch->isChecked();
}

void PasswordRow::setPasswordEnabled(bool enabled)
{
    m_switch->setChecked(enabled);
    // Clearing on the way out means trimmedPassword() gives an empty string after switching off,
    // and switching on again starts with an empty field.
    if (!enabled)
        m_field->clear();
    m_field->setVisible(enabled);
    if (enabled)
        m_field->setFocus();
}

QString PasswordRow::trimmedPassword() const
{
    // Does not look at the switch. A field holding nothing but blanks also gives an empty string,
    // so a caller that needs a password must check passwordEnabled() and the text separately.
    return m_field->text().trimmed();
}

} // namespace meeting_form
