/*
 * Builds a bottom sheet with one button per label and turns a tap into an index for a waiting
 * coroutine. pick shows the sheet and suspends; a row's click removes the sheet's route with its
 * index as the result, which resumes pick. Closing without a usable index gives no value, so index
 * 0 stays distinct from a dismissal.
 */
#include "app/views/my/coin_kind_sheet.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

CoinKindSheet::CoinKindSheet(const QStringList &labels, int current, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CoinKindSheet"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // A plain QWidget subclass paints no style sheet background without this attribute. The
    // selector below matches the object name, so the rounded corners apply to the sheet and not to
    // its children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#CoinKindSheet{background:%1;border-top-left-radius:12px;"
                                 "border-top-right-radius:12px;}")
                      .arg(theme.card.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    auto *heading = new QLabel(S::current()->z_my_wallet_tip_6(), this);
    heading->setObjectName(QStringLiteral("coinKindHeading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setFixedHeight(44);
    heading->setStyleSheet(
        QStringLiteral("font-size:16px;font-weight:bold;color:%1;").arg(theme.onSurface.name()));
    column->addWidget(heading);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(theme.divider.name()));
    column->addWidget(divider);
    for (int i = 0; i < labels.size(); ++i) {
        // An index outside the list, such as -1, simply leaves every row without a tick.
        const bool on = i == current;
        auto *row = new QPushButton(labels.at(i) + (on ? QStringLiteral("\t✓") : QString()), this);
        row->setObjectName(QStringLiteral("coinKind%1").arg(i));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setFixedHeight(48);
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;"
                                          "padding:0 20px;font-size:15px;color:%1;%2}")
                               .arg(on ? QStringLiteral("#0063FF") : theme.onSurface.name(),
                                    on ? QStringLiteral("font-weight:bold;") : QString()));
        // The index is captured by value, as the loop variable is gone when the click comes. It
        // must travel as an int, the one type pick accepts.
        connect(row, &QPushButton::clicked, this, [this, i] {
            if (Navigator *nav = Navigator::maybeOf(this))
                nav->removeRoute(this, QVariant(i));
        });
        column->addWidget(row);
        m_rows.append(row);
    }
}

QCoro::Task<std::optional<int>> CoinKindSheet::pick(QWidget *context, const QStringList &labels, int current)
{
    // The labels come by reference and are read here, before the first suspension. They must not
    // be used after the co_await, when the caller's list may no longer exist.
    auto *sheet = new CoinKindSheet(labels, current);
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    auto shown = Navigator::showBottomSheet(context, sheet, options);
    const std::optional<QVariant> result = co_await std::move(shown);
    // An empty result and a result of any other type both count as no choice; without the type
    // test, toInt would turn an unrelated value into index 0.
    if (!result || result->metaType() != QMetaType::fromType<int>())
        co_return std::nullopt;
    co_return result->toInt();
}
