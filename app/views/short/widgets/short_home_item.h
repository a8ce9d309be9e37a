#pragma once

#include <QWidget>

#include <optional>

#include "app/views/short/entity/short_home_list_detail_entity.h"

class CachedNetworkImage;
class QLabel;

// A drama's card in a two-column grid: the cover cropped to the card's width and at most kMaxCoverHeight
// high (an error icon over "加载失败了" when it cannot load), a play badge at its top right, the name on
// two lines and the grey line of episodes, tags and plays. A tap asks for the sign-in, then opens the
// drama's episode pager: pushed, or with `replace` in place of the pager below the sheet it lies in.
class ShortHomeItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCoverHeight = 250;
    static constexpr int kCornerRadius = 8;

    ShortHomeItem(ShortHomeListDetailEntity drama, std::optional<bool> replace, QWidget *parent = nullptr);

    // "全N集 | tags | N播放", nulls as 0 and the tags left out when there are none.
    static QString metaText(const ShortHomeListDetailEntity &drama);

    const ShortHomeListDetailEntity &drama() const { return m_drama; }
    CachedNetworkImage *cover() const { return m_cover; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *metaLabel() const { return m_meta; }
    // What a tap does.
    void open();

    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return QSize(160, heightForWidth(160)); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int coverHeight(int width) const;

    ShortHomeListDetailEntity m_drama;
    std::optional<bool> m_replace;
    CachedNetworkImage *m_cover = nullptr;
    QWidget *m_badge = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_meta = nullptr;
};
