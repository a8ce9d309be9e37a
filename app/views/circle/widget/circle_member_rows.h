#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "app/components/list/paged_record_model.h"
#include "app/components/list/row_delegate.h"
#include "app/views/uzone/entity/circle_admin_people_entity.h"

struct AppTheme;
class FNavBar;
class QAbstractItemView;
class QLineEdit;
class QPushButton;
class QPainter;
class QRect;
class QWidget;
class RowAvatarCache;

// The members of a circle as its management pages list them.
class CircleMemberModel : public PagedRecordModel<CircleAdminPeopleDetailEntity> {
public:
    using PagedRecordModel::PagedRecordModel;

    // Loads page 1 again even while a load runs, whose answer is then dropped: a submitted search is never
    // lost to the load before it. The shown members stay until the new page arrives.
    bool restart()
    {
        if (isLoading())
            resetPaging();
        return refresh();
    }
};

// A painted member row. Managing rows: "avatar", "name", the role badge "role" ("圈主" / "小圈主") for a
// leader or sub-leader, "banned" ("已封禁") for a banned member and the outlined button "ban" ("解禁" grey
// for a banned member, else "封禁" blue). Picking rows: "mark" (chosen or not, as `chosen` says of the
// member's id), "avatar" and "name"; the whole row is the tap target.
class CircleMemberRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kAvatar = 40;

    enum class Mode { manage, pick };
    using Chosen = std::function<bool(std::int64_t userId)>;

    explicit CircleMemberRowDelegate(Mode mode, Chosen chosen = {}, QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    Mode m_mode;
    Chosen m_chosen;
    RowAvatarCache *m_avatars;
};

namespace circle_member_rows {

// The search box of the management pages: a search icon, `hint`, the keyboard's search action (return)
// submitting the text; typing alone does nothing. In a card (`onCard`) it takes the page's background, on the
// page the card colour.
QLineEdit *searchBox(const QString &hint, QWidget *parent, bool onCard = true);

// A text action of the management pages' bars, in the accent colour, set as `bar`'s only action.
QPushButton *navAction(const QString &text, const QString &name, FNavBar *bar);

// A list of the management pages: no frame, its empty part in the card colour of the theme.
void styleList(QAbstractItemView *list);

// A management page's background: the theme's page colour.
void paintPageBackground(QWidget *page);

// The round select mark of the pickers: an accent disc with a tick when chosen, a grey ring otherwise.
void paintSelectMark(QPainter &painter, const QRect &box, bool chosen);

// The theme the rows paint in.
const AppTheme &rowTheme();
// The start of a painted row: the painter saved, the card colour under the row and the select mark when the
// layout has one.
void beginRow(QPainter &painter, const QStyleOptionViewItem &option, const RowLayout &layout);
// The row's "name" region, elided, in the theme's text colour at 15 px.
void paintName(QPainter &painter, const QStyleOptionViewItem &option, const RowLayout &layout);
// The end of a painted row: its "divider" when the layout has one, the painter restored.
void endRow(QPainter &painter, const RowLayout &layout);

// The decimal id of a member ("" without one), as the avatar views and lists take it.
QString uidText(const CircleAdminPeopleDetailEntity &member);

} // namespace circle_member_rows
