/*
 * Builds two black bottom sheets around a room's admins: a list with a remove button per row, and
 * a grid of seats from which new admins are picked. The list fetches its people by room number,
 * stores them and recreates its rows from that store. Removing and appointing both go through the
 * controller's setAdmin(), with a callback that starts the list's load() again, so the rows follow
 * the service's answer and not a local guess. Pending requests and callbacks hold the sheets
 * through QPointer, because a sheet can be gone before they finish.
 */
#include "app/views/voice_live/view/admin_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/http_header_net_work_image.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "l10n/s.h"

namespace voice_live {

namespace {

QLabel *sheetText(const QString &text, int size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color:white;font-size:%1px;background:transparent;").arg(size));
    return label;
}

QWidget *avatarOf(const QString &uid, int side, QWidget *parent)
{
    auto *avatar = new HttpHeaderNetWorkImage(uid, side, side, {}, parent);
    avatar->setFixedSize(side, side);
    // The ellipse is inscribed in the fixed square, so a side of 36 leaves a circle 36 pixels
    // across, and the corners neither show nor take mouse events.
    avatar->setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
    return avatar;
}

// The name serves as object name and as style selector, which keeps the black on the sheet and off
// its children. WA_StyledBackground is needed because a QWidget subclass does not paint a style
// sheet background by itself.
void makeBlackSheet(QWidget *sheet, const char *name, int height)
{
    sheet->setObjectName(QLatin1String(name));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#%1{background:black;}").arg(QLatin1String(name)));
    sheet->setFixedHeight(height);
}

// A seat's cell in the picker: taps are reported, the ring is drawn by the picker.
class PickCell : public QWidget {
public:
    std::function<void()> onTap;
    using QWidget::QWidget;

protected:
    // Tests onTap first because calling an empty std::function throws.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
    }
};

} // namespace

DialogAdminListView::DialogAdminListView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    makeBlackSheet(this, "dialogAdminListView", 600);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 20);
    auto *title = sheetText(S::current()->live_room_set_tip_3(), 16, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    // Has no parent here because setWidget() below hands its ownership to the scroll area.
    auto *body = new QWidget;
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(0, 8, 0, 8);
    m_rows->setSpacing(12);
    // The stretch stays the last item of m_rows: it pushes the rows to the top, and rebuild()
    // counts on it when it clears and inserts.
    m_rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    auto *pick = new QPushButton(S::current()->live_room_add_admin_tip_1(), this);
    pick->setCursor(Qt::PointingHandCursor);
    pick->setStyleSheet(QStringLiteral(
        "QPushButton{background:#0063FF;color:white;border:none;border-radius:20px;min-height:40px;}"));
    column->addWidget(pick);
    connect(pick, &QPushButton::clicked, this, &DialogAdminListView::openPicker);
    startDetached(load(), "DialogAdminListView.load");
}

QCoro::Task<void> DialogAdminListView::load()
{
    // Becomes null if the sheet is deleted during the await; no member may be touched after it
    // without that test.
    const QPointer<DialogAdminListView> self(this);
    const QString roomNo = m_controller && m_controller->roomInfo()
                               ? m_controller->roomInfo()->roomNo.value_or(QString())
                               : QString();
    auto asking = ApiVoiceLive::instance().getLiveAdminList(roomNo);
    const BaseResponse reply = co_await std::move(asking);
    if (!self)
        co_return;
    // An unreadable reply or one that is no array returns before m_admins is touched, which is how
    // the old rows survive a failure.
    const ApiResult<Json> data = reply.read<Json>(ReadMode::strict, Decrypt::no);
    if (!data || !data->is_array())
        co_return;
    std::vector<AudienceDetailEntity> admins;
    for (const Json &person : *data.value) {
        // An entry that cannot be parsed is skipped without a message and the others stay: three
        // people with a broken second one give two rows.
        if (auto one = AudienceDetailEntity::fromJson(person, nullptr))
            admins.push_back(std::move(*one));
    }
    // The store and the rows change together with no await between them, because the remove
    // buttons hold indexes into m_admins.
    m_admins = std::move(admins);
    rebuild();
}

void DialogAdminListView::rebuild()
{
    while (m_rows->count() > 1) {
        // takeAt() only detaches the item, so the row widget and its layout item are both deleted
        // by hand. With three rows and the stretch, count() starts at 4 and the loop runs three
        // times.
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_admins.size(); ++i) {
        const AudienceDetailEntity &admin = m_admins[i];
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(avatarOf(admin.userId, 36, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(sheetText(admin.nickname.value_or(QString()), 14, row));
        auto *account = sheetText(QStringLiteral("ID:") + admin.accountNumber.value_or(QString()), 12, row);
        account->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;background:transparent;"));
        texts->addWidget(account);
        line->addLayout(texts, 1);
        auto *remove = new QPushButton(S::current()->remove(), row);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral(
            "QPushButton{background:transparent;color:#FF4D4F;border:1px solid #FF4D4F;border-radius:12px;"
            "padding:2px 12px;}"));
        // The index is captured by value and stays right because rebuild() replaces all the
        // buttons whenever load() replaces m_admins.
        connect(remove, &QPushButton::clicked, this, [this, i] { this->remove(int(i)); });
        line->addWidget(remove);
        // Row i goes in at position i, ahead of the stretch, so the rows keep the order of
        // m_admins.
        m_rows->insertWidget(int(i), row);
    }
}

void DialogAdminListView::remove(int index)
{
    if (!m_controller || index < 0 || index >= int(m_admins.size()))
        return;
    const QPointer<DialogAdminListView> self(this);
    // setAdmin() takes ids to appoint as its second argument and ids to remove as its third; here
    // the second is empty. The row is not erased locally but disappears with the reload.
    startDetached(m_controller->setAdmin(
                      [self] {
                          if (self)
                              startDetached(self->load(), "DialogAdminListView.load");
                      },
                      QString(), m_admins[std::size_t(index)].userId),
                  "LiveController.setAdmin");
}

void DialogAdminListView::openPicker()
{
    const QPointer<DialogAdminListView> self(this);
    // The picker can outlast this list, so its callback tests the pointer before it reloads.
    auto *picker = new DialogAdminAddView(m_controller, [self] {
        if (self)
            startDetached(self->load(), "DialogAdminListView.load");
    });
    startDetached(Navigator::showBottomSheet(this, picker), "DialogAdminAddView");
}

DialogAdminAddView::DialogAdminAddView(LiveController *controller, std::function<void()> action,
                                       QWidget *parent)
    : QWidget(parent), m_controller(controller), m_action(std::move(action))
{
    makeBlackSheet(this, "dialogAdminAddView", 380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto *head = new QHBoxLayout;
    auto *title = sheetText(S::current()->live_room_add_admin_tip_2(), 16, this);
    head->addWidget(title, 1);
    auto *saveButton = new QPushButton(S::current()->save(), this);
    saveButton->setCursor(Qt::PointingHandCursor);
    saveButton->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:#0063FF;border:none;font-size:14px;}"));
    head->addWidget(saveButton);
    column->addLayout(head);
    connect(saveButton, &QPushButton::clicked, this, &DialogAdminAddView::save);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(15);
    column->addLayout(grid);
    column->addStretch(1);
    // Copies the seats, so the whole grid is built from one snapshot; without a controller the
    // grid is empty.
    const std::vector<MicInformation> seats =
        controller ? controller->micList() : std::vector<MicInformation>{};
    for (std::size_t i = 0; i < seats.size(); ++i) {
        const MicInformation &seat = seats[i];
        auto *cell = new PickCell(this);
        cell->setObjectName(QStringLiteral("adminPickCell"));
        cell->setAttribute(Qt::WA_StyledBackground, true);
        auto *inner = new QVBoxLayout(cell);
        inner->setContentsMargins(4, 4, 4, 4);
        inner->setSpacing(4);
        const QString holder = seat.userId.value_or(QString());
        // A seat counts as free when its user id is empty or the text "null"; it then shows its
        // seat number in place of an avatar and a name.
        if (Utils::isEmpty(seat.userId) || holder == QLatin1String("null")) {
            auto *free = sheetText(S::current()->meeting_seat_numbered(seat.micId.value_or(QString())), 12, cell);
            free->setAlignment(Qt::AlignCenter);
            inner->addWidget(free, 1);
        } else {
            inner->addWidget(avatarOf(holder, 47, cell), 0, Qt::AlignHCenter);
            auto *name = sheetText(seat.nickName.value_or(QString()), 12, cell);
            name->setAlignment(Qt::AlignCenter);
            inner->addWidget(name);
        }
        cell->setFixedSize(80, 80);
        cell->onTap = [this, index = int(i)] { tapSeat(index); };
        // Four cells to a row: seat index 5 lands in row 1, column 1.
        grid->addWidget(cell, int(i) / 4, int(i) % 4);
        // m_cells and m_cellIds must grow in step, since paintRings() reads both with the same
        // index.
        m_cells.push_back(cell);
        m_cellIds.push_back(holder);
    }
    paintRings();
}

// Looks the seat up in the controller's current list, hence the range check at each tap. A tap
// toggles the user, and a user picked again moves to the end: tapping A, B, A, A leaves B, A.
void DialogAdminAddView::tapSeat(int index)
{
    if (!m_controller || index < 0 || index >= int(m_controller->micList().size()))
        return;
    const MicInformation &seat = m_controller->micList()[std::size_t(index)];
    if (seat.isSomeoneOnMic == false) {
        m_controller->showToast(S::current()->voice_live_seat_empty());
        return;
    }
    const QString id = seat.userId.value_or(QString());
    if (m_picks.contains(id))
        m_picks.removeAll(id);
    else
        m_picks.append(id);
    paintRings();
}

void DialogAdminAddView::paintRings()
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        // Free seats have an empty id, and that test keeps them from being ringed.
        const bool picked = !m_cellIds[i].isEmpty() && m_picks.contains(m_cellIds[i]);
        // Both states have a border of one pixel, so picking a cell changes its colour without
        // shifting its content.
        m_cells[i]->setStyleSheet(picked ? QStringLiteral("#adminPickCell{border:1px solid #0063FF;}")
                                         : QStringLiteral("#adminPickCell{border:1px solid transparent;}"));
    }
}

void DialogAdminAddView::save()
{
    if (!m_controller)
        return;
    if (m_picks.isEmpty()) {
        m_controller->showToast(S::current()->live_room_add_admin_tip_1());
        return;
    }
    const QPointer<DialogAdminAddView> self(this);
    // Copied out of the member so that the callback can still run it after the picker is deleted;
    // the list then reloads even if the picker was closed early.
    std::function<void()> action = m_action;
    startDetached(m_controller->setAdmin(
                      [self, action] {
                          if (action)
                              action();
                          Navigator *navigator = self ? Navigator::maybeOf(self) : nullptr;
                          // pop() acts on the top of the stack, so the test keeps it from closing
                          // another page that has opened above the picker or replaced it.
                          if (navigator && navigator->topWidget() == self)
                              navigator->pop();
                      },
                      m_picks.join(QLatin1Char(','))),
                  "LiveController.setAdmin");
}

} // namespace voice_live
