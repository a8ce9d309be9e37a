#pragma once

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include <QIdentityProxyModel>

#include "app/components/list/row_delegate.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/views/chat/rows/chat_row_painter.h"

class QAbstractItemView;
class ChatRowActions;

// Paints chat messages in any item view whose model gives a ChatRecord under one role: no widget per
// row. Layouts are cached per record key and width and dropped when the record changes (the model's
// dataChanged), or the theme, font, pixel ratio or chosen bubble differ. The cache holds the rows used
// last (those on and near the screen), at most layoutCacheCapacity() of them: the view keeps every row's
// height itself, so a row scrolled far away costs nothing here and is laid out again when it shows. A tap
// acts on the hit area under it; a press held for the long-press interval, or a right click, on the content
// opens the list's menu. Each row keeps its ChatRowState while its record is in the model.
class ChatItemDelegate : public RowDelegate {
    Q_OBJECT
public:
    ChatItemDelegate(QAbstractItemView *view, int recordRole, ChatListParams params = {});
    ~ChatItemDelegate() override;

    void setParams(ChatListParams params);
    const ChatListParams &params() const { return m_params; }
    // Tests replace the pages and services taps reach; not owned.
    void setActions(ChatRowActions *actions) { m_actions = actions; }
    // Defaults to the platform's press-and-hold interval.
    void setLongPressInterval(std::chrono::milliseconds interval) { m_longPressInterval = interval; }
    // Tests fix the environment (theme, bubble, file checks) instead of reading the app's.
    void setEnvironment(std::function<ChatRowEnv(const QFont &font, qreal dpr)> env)
    {
        m_env = std::move(env);
    }

    // Replaces the picture loading (ImageCache and local files); tests and previews use it.
    void setImageSource(std::function<QImage(const chat_rows::Element &, const QSize &)> source)
    {
        m_imageSource = std::move(source);
    }

    ChatRecord recordAt(const QModelIndex &index) const;
    // The row's view-model at the view's current width (cached).
    chat_rows::RowViewModel viewModel(const QModelIndex &index) const;
    chat_rows::RowViewModel viewModel(const QModelIndex &index, int width) const;
    std::shared_ptr<ChatRowState> stateFor(const ChatRecord &record) const;
    static constexpr int kLayoutCacheRows = 512;
    // Decoded pictures kept for painting, in KiB (the image cache behind them keeps its own).
    static constexpr int kPictureCacheKiB = 32 * 1024;
    int cachedLayouts() const { return int(m_cache.size()); }
    int layoutCacheCapacity() const { return int(m_cache.maxCost()); }
    void setLayoutCacheCapacity(int rows) { m_cache.setMaxCost(std::max(1, rows)); }
    int layoutsBuilt() const { return m_built; }
    void dropLayouts();
    // The hit area pressed now, if any (drawn highlighted).
    QString pressedHit() const { return m_pressedHit; }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // A tap or long press was handled (the hit's name; "menu" for the long-press menu).
    void acted(const QModelIndex &index, const QString &name);

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Views do not pass mouse moves to their delegate; a press that turns into a drag is seen here.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Cached {
        int width = 0;
        chat_rows::RowViewModel vm;
    };

    ChatRowEnv environment() const;
    QString envStamp(const ChatRowEnv &env) const;
    void attachModel();
    void disposeRows(const QModelIndex &parent, int first, int last);
    void disposeAll();
    void openMenu(const QModelIndex &index);
    void act(const QModelIndex &index, const chat_rows::HitArea &hit);
    void repaintRecord(ChatRecord::ItemKey key);
    QImage imageFor(const chat_rows::Element &element, const QSize &decodeSize,
                    ChatRecord::ItemKey key) const;
    QRect windowRect(const QModelIndex &index, const QRect &rowRect) const;
    // `showFailure`: a picture that cannot be had is shown as failed (an avatar falls back to the default
    // one instead).
    QCoro::Task<void> fetchImage(QString url, QSize decodeSize, QString cacheKey, bool showFailure);

    QPointer<QAbstractItemView> m_view;
    int m_role;
    ChatListParams m_params;
    ChatRowActions *m_actions;
    std::chrono::milliseconds m_longPressInterval;
    std::function<ChatRowEnv(const QFont &, qreal)> m_env;
    QPointer<QAbstractItemModel> m_model;
    std::function<QImage(const chat_rows::Element &, const QSize &)> m_imageSource;

    mutable QCache<ChatRecord::ItemKey, Cached> m_cache{kLayoutCacheRows};
    mutable QString m_stamp;
    mutable int m_built = 0;
    mutable QHash<ChatRecord::ItemKey, std::shared_ptr<ChatRowState>> m_states;
    mutable QHash<ChatRecord::ItemKey, QPersistentModelIndex> m_indexes;

    // Pictures: decoded ones by address and size; rows waiting for an address.
    mutable QCache<QString, QImage> m_images{kPictureCacheKiB};
    mutable QSet<QString> m_loading;
    mutable QHash<QString, QSet<ChatRecord::ItemKey>> m_waiting;

    QPersistentModelIndex m_pressIndex;
    QString m_pressedHit;
    QPoint m_pressPos;
    bool m_longPressed = false;
    QTimer m_longPressTimer;
    quint64 m_pauseSubscription = 0;
};

// Puts a message list's row texts (as the delegate shows them) under Qt::AccessibleTextRole, over a
// model that only holds records.
class ChatRowAccessibleModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    ChatRowAccessibleModel(ChatItemDelegate *delegate, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QPointer<ChatItemDelegate> m_delegate;
};
