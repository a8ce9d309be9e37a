#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

#include <cstdint>

class CircleAdminPostVm;
class CirclePostDelegate;
class ConfirmDialog;
class InteractionTabBar;
class QLineEdit;
class QModelIndex;
class RefreshListView;
class SpecialTextView;

// A circle's posts as its leader and sub-leaders manage them: the current posts (pin, remove) and the
// removed ones (restore, delete for good), searched by title and content. A pin change tells open circle
// homes to reload. A card's title can be selected and copied (in the plain form): a selectable text view
// covers the title under the pointer.
class CircleLeaderAdminPostView : public QWidget {
    Q_OBJECT
public:
    explicit CircleLeaderAdminPostView(std::int64_t circleId, QWidget *parent = nullptr);
    ~CircleLeaderAdminPostView() override;

    std::int64_t circleId() const { return m_circleId; }
    CircleAdminPostVm *vm() const { return m_vm; }
    RefreshListView *list() const { return m_list; }
    CirclePostDelegate *delegate() const { return m_delegate; }
    InteractionTabBar *tabs() const { return m_tabs; }
    QLineEdit *searchField() const { return m_search; }
    // The selectable title over the card under the pointer; hidden while the pointer has reached none.
    SpecialTextView *titleView() const { return m_title; }

    // What a tap on `region` of the card at `row` does (the delegate's taps land here).
    void onRegion(int row, const QString &region);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirmDelete(std::int64_t postId);
    // Covers the title at `pos` (viewport coordinates) with the selectable view; elsewhere changes nothing.
    void coverTitleAt(const QPoint &pos);
    // Puts the selectable view over the covered card's title where the card now lies.
    void placeTitle();
    void uncoverTitle();

    std::int64_t m_circleId;
    CircleAdminPostVm *m_vm = nullptr;
    RefreshListView *m_list = nullptr;
    CirclePostDelegate *m_delegate = nullptr;
    InteractionTabBar *m_tabs = nullptr;
    QLineEdit *m_search = nullptr;
    SpecialTextView *m_title = nullptr;
    QPersistentModelIndex m_titleRow;
};
