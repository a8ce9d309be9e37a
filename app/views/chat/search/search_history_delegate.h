#pragma once

#include <QString>

#include "app/components/list/row_delegate.h"

class RowAvatarCache;
struct SearchChatHistoryEntity;

// Paints the results of the history searches from SearchChatHistoryVM's model, in one of four forms:
//   conversations  all-chat results: a card with the conversation's avatar and name, the hit's text (one
//                  hit) or the number of hits, and the time of a single hit;
//   messages       one-chat text hits: a card with the sender's avatar and name, the text and the time;
//   files          one-chat file hits: a card with the file icon, the name and a line of size, sender and
//                  time;
//   media          one-chat image or video hits: a thumbnail tile in a grid of four columns (the view in
//                  icon mode with gridSizeFor()), with a play icon on videos.
// A card whose hit is not the kind its form shows is empty (only its "card" region).
//
// Regions: "card"; conversations and messages "avatar" (text "user:<id>" or "group:<id>"), "name", "line",
// "time" (only with a time); files "icon", "name", "detail"; media "thumb" (text: the picture's address)
// and "play" on videos.
class SearchHistoryDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum class Form { conversations, messages, files, media };

    static constexpr int kAvatar = 55;
    static constexpr int kCardPadding = 5;
    static constexpr int kCardMarginH = 15;
    static constexpr int kCardMarginV = 5;
    static constexpr int kCardRadius = 10;
    static constexpr int kNameChars = 10;
    static constexpr int kFileIcon = 32;
    static constexpr int kPlayIcon = 30;
    static constexpr int kColumns = 4;

    explicit SearchHistoryDelegate(QObject *parent = nullptr);
    ~SearchHistoryDelegate() override;

    Form form() const { return m_form; }
    void setForm(Form form);
    // Videos have tiles twice as high as wide; images square ones.
    bool videoTiles() const { return m_videoTiles; }
    void setVideoTiles(bool video) { m_videoTiles = video; }

    // The grid cell of a media view `viewportWidth` wide: a quarter of the width, the tile's height and the
    // gap below it. Tiles sit 15 from the sides with 10 between columns.
    QSize gridSizeFor(int viewportWidth) const;
    // The width the grid is laid out in (a wrapping list view keeps room for its scroll bar); 0: the
    // view's viewport width.
    void setGridWidth(int width) { m_gridWidth = width; }
    int gridWidth() const { return m_gridWidth; }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Media tiles fill their grid cell; rows take the view's width.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // What a row shows, as the search pages name it.
    // Conversations: the friend's name (remark first) for chat type 0, the group's for 2, else the sender's
    // display name; empty for other chat types. Cut to 10 characters.
    static QString conversationName(const SearchChatHistoryEntity &hit);
    // The text of a single hit, else "<n>条相关的聊天记录".
    static QString conversationLine(const SearchChatHistoryEntity &hit);
    // The time of a single hit, empty otherwise.
    static QString conversationTime(const SearchChatHistoryEntity &hit);
    // "user:<dataId>" for chat type 0, else "group:<dataId>".
    static QString conversationAvatar(const SearchChatHistoryEntity &hit);
    // The thumbnail's address: the image URL, or a video body's cover; empty when the body is unreadable.
    static QString thumbnailOf(const SearchChatHistoryEntity &hit);
    // A file hit's name and its "size  sender  time" line; empty name and size "0" when unreadable.
    static QString fileNameOf(const SearchChatHistoryEntity &hit);
    static QString fileDetailOf(const SearchChatHistoryEntity &hit);

signals:
    // A picture arrived: the view repaints.
    void picturesChanged();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    QRect tileRect(const QStyleOptionViewItem &option) const;
    int gridWidthIn(const QStyleOptionViewItem &option) const;

    Form m_form = Form::conversations;
    bool m_videoTiles = false;
    int m_gridWidth = 0;
    RowAvatarCache *m_avatars = nullptr;
    RowAvatarCache *m_thumbnails = nullptr;
};
