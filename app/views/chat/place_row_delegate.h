#pragma once

#include <QFont>
#include <QFontMetrics>

#include <optional>

#include "app/components/list/row_delegate.h"

// One place of the location picker: its name as the title and its address line under it.
class PlaceRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    explicit PlaceRowDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    // Made once per base font: resolving a font and its metrics for every row costs more than drawing it.
    struct Fonts {
        QFont base;
        QFont title;
        QFont subtitle;
        QFontMetrics titleMetrics;
        QFontMetrics subtitleMetrics;
    };
    const Fonts &fontsFor(const QFont &base) const;

    mutable std::optional<Fonts> m_fonts;
};
