/*
 * Lays out a date choice as a panel of fixed height: a bar with cancel, title and confirm above a
 * calendar. The constructor builds the widgets and connects both buttons; either one leaves
 * through close(), which takes the widget off the Navigator. Nothing is reported while days are
 * clicked: the calendar holds the choice until confirm reads it and passes it to the callback
 * given at construction.
 */
#include "app/views/my/birthday_picker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

const QDate BirthdayPicker::kFirst(1970, 1, 1);
const QDate BirthdayPicker::kLast(2025, 12, 31);
// Must lie between kFirst and kLast, because a QCalendarWidget only selects days inside its range.
const QDate BirthdayPicker::kInitial(2012, 1, 1);

namespace {

QPushButton *birthdayPickerButton(const QString &text, const QString &name, const QColor &ink,
                                  QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                         "padding:0 16px;}")
                              .arg(ink.name()));
    font_scale::tag(button, 16);
    button->setFixedHeight(44);
    return button;
}

} // namespace

BirthdayPicker::BirthdayPicker(Confirm onConfirm, QWidget *parent)
    : QWidget(parent), m_onConfirm(std::move(onConfirm)), m_title(S::current()->my_info_age())
{
    setObjectName(QStringLiteral("BirthdayPicker"));
    setFixedHeight(360);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 12);
    column->setSpacing(4);

    auto *bar = new QHBoxLayout;
    m_cancel = birthdayPickerButton(S::current()->cancel(), QStringLiteral("birthdayCancel"),
                                    QColor::fromRgb(0x99, 0x99, 0x99), this);
    m_confirm =
        birthdayPickerButton(S::current()->sure(), QStringLiteral("birthdayConfirm"), theme.primary, this);
    auto *title = new QLabel(m_title, this);
    title->setObjectName(QStringLiteral("birthdayTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    font_scale::tag(title, 16);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, theme.onSurface);
    title->setPalette(pal);
    title->setStyleSheet(QStringLiteral("color:%1;").arg(theme.onSurface.name()));
    bar->addWidget(m_cancel);
    bar->addWidget(title, 1);
    bar->addWidget(m_confirm);
    column->addLayout(bar);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("birthdayCalendar"));
    m_calendar->setDateRange(kFirst, kLast);
    m_calendar->setSelectedDate(kInitial);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    column->addWidget(m_calendar, 1);

    connect(m_cancel, &QPushButton::clicked, this, &BirthdayPicker::close);
    // The day and the callback are copied to locals first, so nothing after close() touches this
    // object, which may be gone once its route is removed. The callback therefore runs after the
    // picker has been told to close.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        const QDate chosen = m_calendar->selectedDate();
        Confirm onConfirm = m_onConfirm;
        close();
        // An empty callback is accepted; calling an empty std::function would throw.
        if (onConfirm && chosen.isValid())
            onConfirm(chosen);
    });
}

QString BirthdayPicker::title() const
{
    return m_title;
}

// When maybeOf() finds no Navigator this does nothing and the widget stays where it is.
void BirthdayPicker::close()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

void BirthdayPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = rect();
    // Only the top corners look round: the shape reaches 20 below the widget, more than the radius
    // of 15, so the lower curves are cut off. At a height of 360 the shape ends at 380 and its
    // lower curves start at 365.
    path.addRoundedRect(box.adjusted(0, 0, 0, 20), 15, 15);
    p.fillPath(path, ThemeManager::currentOrFallbackTheme().card);
}
