#pragma once

#include <QString>
#include <QWidget>

class ExpandableMoreTextField;
class HttpHeaderNetWorkImage;
class QLabel;
class QPushButton;
class QScrollArea;

// The author block laid over a video page (a video post or an episode) at its bottom left: a row of the
// author's avatar, nickname and follow button, the title when there is one, the text folded to three lines
// in a box that grows up to kContentMaxHeight and scrolls beyond, and whatever the page adds below it. Taps
// on the avatar and the follow button are the page's to handle; neither reaches the video below.
class VideoAuthorBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentMaxHeight = 350;
    static constexpr int kAvatarSize = 40;

    VideoAuthorBlock(const QString &userId, const QString &nickname, QWidget *parent = nullptr);

    // Another author (a page shown for another post).
    void setAuthor(const QString &userId, const QString &nickname);
    // "已关注" on a dark translucent fill, else "关注" in the accent colour.
    void setFollowing(bool following);
    // Hidden when empty, "null" included.
    void setTitle(const QString &title);
    // Hidden when empty.
    void setContent(const QString &content);
    // Adds a part under the text (the goods link).
    void addBelow(QWidget *part);
    // Sizes the text's box for `width` and answers the block's height at that width.
    int layoutForWidth(int width);

    HttpHeaderNetWorkImage *avatar() const { return m_avatar; }
    QLabel *nickname() const { return m_nickname; }
    QPushButton *followButton() const { return m_follow; }
    QLabel *title() const { return m_title; }
    ExpandableMoreTextField *content() const { return m_content; }
    QScrollArea *contentBox() const { return m_contentBox; }

signals:
    void avatarTapped();
    void followTapped();
    // The text opened or folded: the page lays the block out again.
    void heightChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HttpHeaderNetWorkImage *m_avatar = nullptr;
    QLabel *m_nickname = nullptr;
    QPushButton *m_follow = nullptr;
    QLabel *m_title = nullptr;
    QScrollArea *m_contentBox = nullptr;
    ExpandableMoreTextField *m_content = nullptr;
    bool m_changeQueued = false;
    int m_following = -1; // the follow state shown; -1 before the first
};
