#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <optional>

#include "app/components/list/row_delegate.h"
#include "app/views/message/session_entity.h"

class RowAvatarCache;

// Paints one conversation row of the messages tab from its record (SessionFilterModel::SessionRole):
// avatar, title, time, the red mention and join-request markers, the preview, the mute glyph and the unread
// badge (a dot when muted), with a tint for pinned rows and a highlight for the open conversation.
//
// Swiping a row sideways slides its content left and uncovers three actions over 62 % of the row width
// (pin or unpin, hide, delete). How far each row is uncovered is kept here by cache key, so it follows the
// conversation when the list reorders.
//
// Regions (see RowLayout): "avatar" (text: the picture's source, e.g. "user:<id>", "group:<id>" or the
// asset path of a system conversation), "title", "time", "mention", "join", "preview", "mute", "badge"
// (text: the count) or "dot", and while uncovered "action:top", "action:hide", "action:delete".
class SessionRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    static constexpr int kAvatarSide = 43;
    // Share of the row width the uncovered actions take.
    static constexpr double kActionsShare = 0.62;

    static QString topAction() { return QStringLiteral("action:top"); }
    static QString hideAction() { return QStringLiteral("action:hide"); }
    static QString deleteAction() { return QStringLiteral("action:delete"); }

    explicit SessionRowDelegate(QObject *parent = nullptr);
    ~SessionRowDelegate() override;

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The row height at the font offset in force: the title and the preview each grow with it.
    static int rowHeightForOffset();

    // The open conversation's cache key (highlighted), empty for none.
    void setSelectedKey(const QString &cacheKey) { m_selectedKey = cacheKey; }
    QString selectedKey() const { return m_selectedKey; }

    // How far the row of `cacheKey` is uncovered, 0 (closed) ... 1 (all actions shown).
    double reveal(const QString &cacheKey) const { return m_reveal.value(cacheKey, 0.0); }
    void setReveal(const QString &cacheKey, double fraction);
    bool isRevealed(const QString &cacheKey) const { return reveal(cacheKey) > 0.0; }
    // Keeps the state of these keys only (the rest left the list).
    void retainReveals(const QSet<QString> &cacheKeys);
    QStringList revealedKeys() const;

    // The row's title: "安全学院" for "10011"; for chat type exactly 0 the friend's remark or name, else the
    // record's nickName; otherwise nickName; empty when the chosen name is missing.
    static QString rowTitle(const SessionEntity &record);
    // Where the avatar comes from: the asset of a system conversation, else "user:<id>" for chat type
    // exactly 0, else "group:<id>" (a missing chat type included).
    static QString avatarSource(const SessionEntity &record);
    // The asset of a system conversation id, empty for any other id.
    static QString systemAvatarAsset(const QString &id);
    // A system conversation's picture drawn at `side` pixels (null for other ids).
    static QImage systemAvatar(const QString &id, int side);
    // The pin action's label: "置顶" when topping is "0", else "取消置顶".
    static QString topLabel(const SessionEntity &record);

signals:
    // A row's picture arrived: the view repaints.
    void avatarsChanged();

protected:
    // A new font offset (font_scale): the rows take their new height.
    bool event(QEvent *event) override;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    std::optional<SessionEntity> recordAt(const QModelIndex &index) const;

    QString m_selectedKey;
    QHash<QString, double> m_reveal;
    RowAvatarCache *m_avatars = nullptr;
};
