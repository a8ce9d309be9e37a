/*
 * Builds a sheet with a year list and, when asked, a month list, and returns the choice through
 * the navigator. A change of year refills the months, because the first and last years may offer
 * fewer than twelve. Confirm closes the sheet's route with the selected value, cancel closes it
 * without one, and pick() wraps opening, waiting and reading the result in one task.
 */
#include "app/components/year_month_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

namespace {

QListWidget *pickerColumn(const QString &name, const AppTheme &theme, QWidget *parent)
{
    auto *column = new QListWidget(parent);
    column->setObjectName(name);
    column->setFrameShape(QFrame::NoFrame);
    column->setSelectionMode(QAbstractItemView::SingleSelection);
    column->setStyleSheet(
        QStringLiteral("QListWidget{background:transparent;color:%1;font-size:17px;}"
                       "QListWidget::item{height:40px;}"
                       "QListWidget::item:selected{background:%2;color:%1;font-weight:bold;}")
            .arg(theme.onSurface.name(), theme.divider.name()));
    return column;
}

QPushButton *pickerButton(const QString &text, const QString &name, const QString &colour, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;font-size:16px;color:%1;padding:8px;}")
            .arg(colour));
    return button;
}

} // namespace

YearMonthPicker::YearMonthPicker(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("YearMonthPicker"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // A plain QWidget subclass needs this attribute for the style sheet's background to be
    // painted. The selector by object name keeps that background off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#YearMonthPicker{background:%1;border-top-left-radius:12px;"
                                 "border-top-right-radius:12px;}")
                      .arg(theme.card.name()));
    setFixedHeight(kHeight);
    const S *s = S::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    auto *head = new QHBoxLayout;
    m_cancel = pickerButton(s->cancel(), QStringLiteral("yearMonthCancel"), QStringLiteral("#999999"), this);
    m_title = new QLabel(m_options.title, this);
    // The title comes from the caller; as plain text, any markup characters in it are shown as
    // they are.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("font-size:16px;color:%1;").arg(theme.onSurface.name()));
    m_confirm = pickerButton(s->sure(), QStringLiteral("yearMonthConfirm"), QStringLiteral("#0063FF"), this);
    head->addWidget(m_cancel);
    head->addWidget(m_title, 1);
    head->addWidget(m_confirm);
    column->addLayout(head);
    auto *wheels = new QHBoxLayout;
    m_years = pickerColumn(QStringLiteral("yearMonthYears"), theme, this);
    wheels->addWidget(m_years);
    // Without months m_months stays null. The other methods test for that, and the month of the
    // selection is then 0.
    if (m_options.withMonth) {
        m_months = pickerColumn(QStringLiteral("yearMonthMonths"), theme, this);
        wheels->addWidget(m_months);
    }
    column->addLayout(wheels, 1);

    for (int year = m_options.first.year; year <= m_options.last.year; ++year) {
        auto *item = new QListWidgetItem(QString::number(year), m_years);
        // The number is kept as data beside the text, so selected() and years() read an int back
        // and do not depend on the label.
        item->setData(Qt::UserRole, year);
        item->setTextAlignment(Qt::AlignCenter);
    }
    connect(m_years, &QListWidget::currentRowChanged, this, [this] {
        // The year is already the new one here, while the month is still that of the old list;
        // passing it on keeps the month across a change of year where the new year offers it.
        const YearMonth now = selected();
        if (m_months)
            fillMonths(now.year, now.month);
    });
    // Has to follow the filling of the years, since select() looks the year up in that column.
    select(m_options.preset);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The selection travels as a QVariant holding a YearMonth, the type that pick() checks for
        // on the other side.
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this, QVariant::fromValue(selected()));
    });
}

QList<int> YearMonthPicker::years() const
{
    QList<int> out;
    for (int i = 0; i < m_years->count(); ++i)
        out << m_years->item(i)->data(Qt::UserRole).toInt();
    return out;
}

YearMonth YearMonthPicker::selected() const
{
    YearMonth value;
    if (QListWidgetItem *year = m_years->currentItem())
        value.year = year->data(Qt::UserRole).toInt();
    if (m_months) {
        if (QListWidgetItem *month = m_months->currentItem())
            value.month = month->data(Qt::UserRole).toInt();
    }
    return value;
}

void YearMonthPicker::fillMonths(int year, int month)
{
    // From 2020-05 to 2024-03, the year 2020 offers 5 to 12, 2024 offers 1 to 3 and the years
    // between all twelve. A month of 0 in either limit leaves that end open.
    const int from = year == m_options.first.year ? std::max(1, m_options.first.month) : 1;
    const int to = year == m_options.last.year && m_options.last.month > 0 ? m_options.last.month : 12;
    // Keeps listeners from seeing the passing states of clearing and refilling. Only the column's
    // own signals are held back; its model still informs the view.
    const QSignalBlocker blocker(m_months);
    m_months->clear();
    for (int m = from; m <= to; ++m) {
        auto *item = new QListWidgetItem(QString::number(m), m_months);
        item->setData(Qt::UserRole, m);
        item->setTextAlignment(Qt::AlignCenter);
    }
    // A month outside the range moves to the nearest one offered: 11 in a list of 1 to 3 selects
    // row 2. The inner max keeps the bounds in order for std::clamp even when the range is empty.
    m_months->setCurrentRow(std::clamp(month, from, std::max(from, to)) - from);
}

void YearMonthPicker::select(const YearMonth &value)
{
    const QList<int> offered = years();
    qsizetype row = offered.indexOf(value.year);
    // A year that is not offered falls back to the nearer end: the first row when it is too early,
    // otherwise the last.
    if (row < 0)
        row = value.year < m_options.first.year ? 0 : offered.size() - 1;
    m_years->setCurrentRow(int(row));
    // The row change above refills the months with the previously selected month, and does nothing
    // if the row was already current. This second fill puts the requested month in place in both
    // cases.
    if (m_months)
        fillMonths(selected().year, value.month);
}

QCoro::Task<std::optional<YearMonth>> YearMonthPicker::pick(QWidget *context, Options options,
                                                            bool useRootNavigator)
{
    auto *sheet = new YearMonthPicker(std::move(options));
    NavigatorDialogOptions sheetOptions;
    sheetOptions.useRootNavigator = useRootNavigator;
    // `context` is used here only before the wait, so this coroutine does not depend on it once
    // the sheet is open.
    auto shown = Navigator::showBottomSheet(context, sheet, sheetOptions); // docs/coroutines.md
    const std::optional<QVariant> result = co_await std::move(shown);
    // No result, or a value of another type such as an empty QVariant, counts as dismissed.
    if (!result || result->metaType() != QMetaType::fromType<YearMonth>())
        co_return std::nullopt;
    co_return result->value<YearMonth>();
}
