#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "app/components/list/row_delegate.h"

class DrawnPictures;
class RowAvatarCache;

// The painted card of a search result that is no post: a drama, a live room, an article. A subclass says
// what one row shows (cardAt) and what a tap on it opens (open); the layout and the painting are shared.
//
// Two shapes: tall (the grid's cards: the cover across the card, 4:3 tall, the title under it) and row (one
// column: a small square cover at the left, beside it the title on at most two lines and a grey subtitle).
// Covers are decoded at most as wide as the screen in device pixels; nothing is drawn while one loads; a
// cover that failed or has no address shows the error view ("加载失败了").
//
// Regions: "cover" (text: the address loaded), "cover.error" (text "加载失败了"), "title" (the shown lines
// joined by "\n"), "subtitle". A tap anywhere on the card opens it.
class CoverCardDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum class Shape { tall, row };
    struct Card {
        QString cover; // as the record holds it
        QString title;
        QString subtitle;
    };

    static constexpr int kPadding = 8;
    static constexpr int kRowCover = 90;
    static constexpr int kRadius = 8;

    // `context` places what a tap opens; the delegate lives as long as it.
    CoverCardDelegate(Shape shape, QWidget *context);
    ~CoverCardDelegate() override;

    Shape shape() const { return m_shape; }
    virtual std::optional<Card> cardAt(const QModelIndex &index) const = 0;
    // The address a cover loads (the row shape asks the image CDN for a small rendition).
    virtual QString coverAddress(const QString &cover) const { return cover; }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The decode width of the covers, in device pixels.
    int decodeWidth() const { return m_decodeWidth; }
    RowAvatarCache *covers() const { return m_covers; }

signals:
    // A cover arrived or failed: the list repaints.
    void picturesChanged();

protected:
    // What a tap on the card of `index` does.
    virtual void open(QWidget *context, const QModelIndex &index) = 0;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    QFont titleFont() const;
    QStringList titleLines(const QString &title, int width) const;

    Shape m_shape;
    QPointer<QWidget> m_context;
    int m_decodeWidth = 0;
    RowAvatarCache *m_covers = nullptr;
    std::unique_ptr<DrawnPictures> m_drawn;
};
