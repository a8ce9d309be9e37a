#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QList>
#include <QPoint>

#include <functional>

#include "app/components/list/row_delegate.h"
#include "app/views/my/entity/collect_message_entity.h"

class RichTextLayout;
class RowAvatarCache;

// The rows of the collected-messages list: row 0 holds the list's header (the search field and the filters,
// a widget the page places on it), each further row one collected message. Changing the records removes
// and inserts rows below the header; the header row stays.
class CollectCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(QList<CollectMessageEntity> records);
    const QList<CollectMessageEntity> &records() const { return m_records; }
    // The record of a row, nullptr for the header row and outside.
    const CollectMessageEntity *recordAt(const QModelIndex &index) const;
    // The row of the record at `position` of records().
    QModelIndex indexOfRecord(int position) const { return index(position + 1); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<CollectMessageEntity> m_records;
};

// One card per collected message: the content by type, then the sender's name (grey) and the collection
// time (grey). Regions: "card", then by type "text" (0), "image" (1), "video" and "play" (6), "file" with
// "file.icon", "file.name" and "file.size" (5), "empty" (any other type, or a video or file body that does
// not read); then "name" and "time". The header row has the region "header" only.
class CollectCardDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kImageWidth = 120;
    static constexpr int kImageHeight = 220;
    static constexpr int kVideoWidth = 100;
    static constexpr int kVideoHeight = 200;
    static constexpr int kVideoRadius = 6;
    static constexpr int kFileWidth = 258;
    static constexpr const char *kFileIconAsset = "assets/images/chat/icon_send_file_default.png";

    explicit CollectCardDelegate(QObject *parent = nullptr);
    ~CollectCardDelegate() override;

    // The height the header row takes (the page's header widget).
    void setHeaderHeight(std::function<int()> height) { m_headerHeight = std::move(height); }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text card's laid-out text (for link taps), at the row's width.
    RichTextLayout textLayout(const QString &text, int width) const;
    // The position of the last release over a row, in viewport coordinates.
    QPoint lastReleasePos() const { return m_lastRelease; }

    RowAvatarCache *pictures() const { return m_pictures; }

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    std::function<int()> m_headerHeight;
    RowAvatarCache *m_pictures = nullptr;
    mutable QCache<QString, RichTextLayout> m_textLayouts;
    QPoint m_lastRelease;
};
