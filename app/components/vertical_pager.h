#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <map>

class QVariantAnimation;

// A vertical pager: one page per viewport. Only the page at the rounded position and one on each side exist;
// the builder makes them as they come near and the pager deletes them as they leave. The mouse drags the
// pages like a finger and a release snaps to the nearest page; the wheel and the Up/Down keys move one page.
// Nothing moves past the first or the last page.
class VerticalPager : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(int index)>;
    // Turns a built page into the page of `index`; false when it cannot (the page is deleted and the builder
    // makes one).
    using Rebinder = std::function<bool(QWidget *page, int index)>;

    static constexpr int kAnimationMs = 300;
    // What animateToPage takes when it is given no duration; tests shorten it (0 moves at once).
    static inline int animationMs = kAnimationMs;
    // A press that moves less than this is a tap.
    static constexpr int kTapSlop = 8;

    explicit VerticalPager(QWidget *parent = nullptr);
    ~VerticalPager() override;

    void setBuilder(Builder builder);
    void setRebinder(Rebinder rebinder) { m_rebinder = std::move(rebinder); }
    // Keeps the position when it is still a page, else moves to the last page (reported when it changed).
    void setPageCount(int count);
    int pageCount() const { return m_count; }

    // In pages: 1.5 is half way between the second and the third page.
    double position() const { return m_position; }
    // The last page reported by pageChanged (0 at first).
    int page() const { return m_reported; }

    // Animates to page `index` (clamped) over `durationMs` (below 0: animationMs) with an in-out quad curve;
    // pageChanged reports the target once the animation ends, never a page passed on the way. 0 ms moves at
    // once.
    void animateToPage(int index, int durationMs = -1);
    // The page after the nearest whole page, animated.
    void nextPage(int durationMs = -1);
    // Moves at once, as a drag would (every page passed reported).
    void jumpToPage(int index);
    bool isAnimating() const;
    QVariantAnimation *animation() const { return m_animation; }

    // The built page at `index`, null when it is not built.
    QWidget *pageAt(int index) const;
    int builtPageCount() const { return int(m_pages.size()); }
    // The indexes of the built pages, in order.
    QList<int> builtPages() const;
    // Deletes the built pages and builds them again.
    void rebuild();
    // The list under the pages changed: each built page moves to the index `indexOf` gives it (below 0: it
    // goes), and the pager stands on `page` without reporting it (the page shown is the same one). Pages
    // kept keep their widgets.
    void reindex(const std::function<int(QWidget *)> &indexOf, int page);

signals:
    // The rounded position changed during a drag, or an animation ended on another page than the last one
    // reported.
    void pageChanged(int index);
    void positionChanged(double position);
    // A press and release that hardly moved: a tap, not a drag.
    void tapped(QPoint position);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setPosition(double position, bool report);
    void syncPages();
    void layoutPages();
    void report(int index);
    int clampIndex(int index) const;
    int roundedPosition() const;

    Builder m_builder;
    Rebinder m_rebinder;
    int m_count = 0;
    double m_position = 0;
    int m_reported = 0;
    int m_target = -1;
    std::map<int, QWidget *> m_pages;
    QVariantAnimation *m_animation = nullptr;
    bool m_dragging = false;
    double m_pressY = 0;
    double m_pressPosition = 0;
};
