#pragma once

#include <QWidget>

#include "app/components/list/row_layout.h"

class CirclePostDelegate;
class CirclePostModel;
class SpecialTextView;
struct DynamicsDetailEntity;

// The feed card of one circle post as a widget of its own, for the top of the post's detail page. In detail
// mode (the default) it has no more button, its whole text is selectable (copied in the plain form), and
// taps on the card and the text open nothing; the avatar and the pictures still open the author and the
// viewer. Drawn by the list cards' delegate, so both look the same.
class CircleItem : public QWidget {
    Q_OBJECT
public:
    explicit CircleItem(const DynamicsDetailEntity &post, bool isDetail = true, int srcFrom = 0,
                        QWidget *parent = nullptr);
    ~CircleItem() override;

    const DynamicsDetailEntity &post() const;
    void setPost(const DynamicsDetailEntity &post);
    bool isDetail() const { return m_detail; }

    // The card as laid out at the widget's width.
    RowLayout currentLayout() const;
    SpecialTextView *textView() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeText();

    CirclePostModel *m_model = nullptr;
    CirclePostDelegate *m_delegate = nullptr;
    SpecialTextView *m_text = nullptr;
    bool m_detail = true;
    int m_srcFrom = 0;
    QString m_pressed;
};
