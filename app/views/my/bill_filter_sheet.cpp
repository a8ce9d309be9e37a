/*
 * Lets the user choose a direction and a wallet on a bottom sheet and hands the pair back as one
 * value. pick shows the sheet and waits; tiles write into m_working, and restyle marks the ones
 * that match it. Confirming closes the route with m_working wrapped in a QVariant, which pick
 * unwraps, while closing without a value yields nullopt. The caller's filters are never touched
 * before that.
 */
#include "app/views/my/bill_filter_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

// Lets BillFilters travel inside a QVariant, from the confirm button's fromValue to canConvert and
// value in pick. It stands outside any namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(BillFilters)

namespace bill_filter_sheet {

// Tile i goes to row i / 3 and column i % 3. Both sections have three choices and fill row 0; a
// fourth (i = 3) would open row 1 at column 0.
constexpr int kTilesPerRow = 3;
constexpr int kBarHeight = 46;

QLabel *sectionTitle(const QString &text, QWidget *parent, const QColor &colour)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size:14px;color:%1;").arg(colour.name()));
    return label;
}

} // namespace bill_filter_sheet

// The order is the order on screen and need not follow the codes: expense "2" stands before income
// "1". restyle pairs tiles with this list by index, so the order must be the same on every call.
QList<BillFilterSheet::Choice> BillFilterSheet::directions()
{
    return {
        {S::current()->all_circles(), QString()},
        {S::current()->wallet_expense(), QStringLiteral("2")},
        {S::current()->wallet_income_short(), QStringLiteral("1")},
    };
}

QList<BillFilterSheet::Choice> BillFilterSheet::wallets()
{
    return {
        {S::current()->all_circles(), QString()},
        {S::current()->wallet_change(), QStringLiteral("1")},
        {S::current()->wallet_earnings(), QStringLiteral("2")},
    };
}

// The constructor copies the given filters, so the sheet opens with the present choice marked and
// edits only its own copy.
BillFilterSheet::BillFilterSheet(const BillFilters &current, QWidget *parent)
    : QWidget(parent), m_working(current)
{
    setObjectName(QStringLiteral("BillFilterSheet"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#BillFilterSheet{background:%1;border-top-left-radius:12px;"
                                 "border-top-right-radius:12px;}")
                      .arg(theme.card.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *heading = new QLabel(S::current()->wallet_filter_title(), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(
        QStringLiteral("font-size:16px;font-weight:bold;color:%1;").arg(theme.onSurface.name()));
    column->addWidget(heading);

    // Builds one titled grid of tiles for either field; the pointer to member says which string of
    // BillFilters a click sets. The reference captures are fine because the lambda is called only
    // inside this constructor.
    auto addSection = [&](const QString &title, const QList<Choice> &choices, QList<QPushButton *> &tiles,
                          QString BillFilters::*field) {
        column->addWidget(bill_filter_sheet::sectionTitle(title, this, theme.onSurface));
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(10);
        for (int i = 0; i < choices.size(); ++i) {
            auto *tile = new QPushButton(choices.at(i).label, this);
            tile->setFixedHeight(36);
            tile->setCursor(Qt::PointingHandCursor);
            const QString value = choices.at(i).value;
            // This handler outlives the constructor, so field and value are captured by copy. A
            // click assigns the tile's value rather than toggling it: tapping a marked tile leaves
            // it marked, and only the "all" tile clears a filter.
            connect(tile, &QPushButton::clicked, this, [this, field, value] {
                m_working.*field = value;
                restyle();
            });
            grid->addWidget(tile, i / bill_filter_sheet::kTilesPerRow, i % bill_filter_sheet::kTilesPerRow);
            tiles.append(tile);
        }
        column->addLayout(grid);
    };
    addSection(S::current()->wallet_filter_direction(), directions(), m_directionTiles,
               &BillFilters::direction);
    addSection(S::current()->wallet_filter_wallet(), wallets(), m_walletTiles, &BillFilters::wallet);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    m_cancel = new QPushButton(S::current()->cancel(), this);
    m_confirm = new QPushButton(S::current()->sure(), this);
    const QString barStyle = QStringLiteral(
        "QPushButton{background:%1;color:%2;border:none;border-radius:8px;font-size:15px;font-weight:bold;}");
    m_cancel->setStyleSheet(barStyle.arg(theme.dark ? QStringLiteral("#3A3A3A") : QStringLiteral("#F2F2F2"),
                                         theme.onSurface.name()));
    m_confirm->setStyleSheet(barStyle.arg(QStringLiteral("#07C160"), QStringLiteral("#FFFFFF")));
    for (QPushButton *button : {m_cancel, m_confirm}) {
        button->setFixedHeight(bill_filter_sheet::kBarHeight);
        button->setCursor(Qt::PointingHandCursor);
        bar->addWidget(button, 1);
    }
    // Closes the route without a value, which pick reads as no choice. The navigator is looked up
    // at click time, as the sheet has no parent route while it is being constructed.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
    // Sends both fields together, including one the user did not change, so the receiver can
    // replace its filters as a whole.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this, QVariant::fromValue(m_working));
    });
    column->addSpacing(4);
    column->addLayout(bar);
    // Has to run after both sections are added, since it styles the tiles collected there; before
    // this call none shows the current choice.
    restyle();
}

// Restyles all tiles from m_working, so one click both marks the new tile and unmarks the old.
// With direction "2" the tile at index 1 matches. An empty direction matches the first tile, as
// QString treats null and empty strings as equal.
void BillFilterSheet::restyle()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QString on = QStringLiteral("QPushButton{background:%1;color:#07C160;font-weight:bold;border:none;"
                                      "border-radius:6px;font-size:14px;}")
                           .arg(theme.dark ? QStringLiteral("#1E3A2A") : QStringLiteral("#E8F8EE"));
    const QString off =
        QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;"
                       "font-size:14px;}")
            .arg(theme.dark ? QStringLiteral("#2E2E2E") : QStringLiteral("#F5F5F5"), theme.onSurface.name());
    for (int i = 0; i < m_directionTiles.size(); ++i)
        m_directionTiles.at(i)->setStyleSheet(directions().at(i).value == m_working.direction ? on : off);
    for (int i = 0; i < m_walletTiles.size(); ++i)
        m_walletTiles.at(i)->setStyleSheet(wallets().at(i).value == m_working.wallet ? on : off);
}

QCoro::Task<std::optional<BillFilters>> BillFilterSheet::pick(QWidget *context, const BillFilters &current)
{
    // The reference to the caller's filters is last used here, before the first co_await, so it
    // need not stay valid while the sheet is open.
    auto *sheet = new BillFilterSheet(current);
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    auto shown = Navigator::showBottomSheet(context, sheet, options);
    const std::optional<QVariant> result = co_await std::move(shown);
    // Two cases end without a choice: the sheet closed with no result, or the result holds
    // something other than BillFilters.
    if (!result || !result->canConvert<BillFilters>())
        co_return std::nullopt;
    co_return result->value<BillFilters>();
}
