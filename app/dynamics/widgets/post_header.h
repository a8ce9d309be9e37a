#pragma once

#include <QWidget>

class PicturePager;
class QLabel;
class SpecialTextView;
struct DynamicsDetailEntity;

// The top of a post page above its comments: the pictures, the title, the body, the cards of the linked
// group and product, and the time with the place.
class PostHeader : public QWidget {
    Q_OBJECT
public:
    PostHeader(const DynamicsDetailEntity &post, int mediaHeight, QWidget *parent = nullptr);

    // Null for a post without pictures.
    PicturePager *pager() const { return m_pager; }
    // Null when the post has no title.
    QLabel *titleLabel() const { return m_title; }
    SpecialTextView *body() const { return m_body; }
    // Null when the post links no group / no product.
    QWidget *groupCard() const { return m_groupCard; }
    QWidget *goodsCard() const { return m_goodsCard; }
    QLabel *timeLabel() const { return m_time; }

signals:
    // A picture was tapped; its index among the post's pictures.
    void pictureTapped(int index);
    void groupCardClicked();
    void goodsCardClicked();

private:
    QWidget *card(QWidget *avatar, const QString &name, const QString &action);

    PicturePager *m_pager = nullptr;
    QLabel *m_title = nullptr;
    SpecialTextView *m_body = nullptr;
    QWidget *m_groupCard = nullptr;
    QWidget *m_goodsCard = nullptr;
    QLabel *m_time = nullptr;
};
