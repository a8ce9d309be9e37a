/*
 * Builds the bottom sheets in which a room's settings are edited, on top of small shared helpers
 * for dark styling, text fields, scrolling and height. The hub shows a grid of entries, and a tap
 * on one opens the matching sheet over it. Sheets that show current values take them from the
 * controller's room info, hold the edit in their own widgets or members, and send it as a
 * RoomSettingsChange with just the fields they set. The controller is held weakly, so it is tested
 * before use, and a save that waits for the answer also tests that its sheet still exists before
 * closing it.
 */
#include "app/views/voice_live/view/room_set_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/cached_network_image.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/utils.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/entity/live_home_background_entity.h"
#include "app/views/voice_live/view/admin_dialogs.h"
#include "app/views/voice_live/view/live_chat_list.h"
#include "app/views/voice_live/view/live_picture.h"
#include "l10n/s.h"

namespace voice_live {

namespace room_set_dialogs {

// Marks the chosen picture cell. The same blue is written out again in the save button's style and
// in the colour of the public screen switches, so a new accent has to be changed there too.
const QString kFrameColour = QStringLiteral("#0063FF");

// The name doubles as the id selector of the style, which keeps the background on the sheet itself
// instead of passing it to its children. WA_StyledBackground is needed because a QWidget subclass
// does not paint a style sheet background on its own.
void makeDark(QWidget *sheet, const QString &name)
{
    sheet->setObjectName(name);
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#%1{background:#1C1C1E;}").arg(name));
}

QLabel *label(const QString &text, int size, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Room type names reach this label as the controller supplies them; plain text makes any
    // markup in them appear as typed instead of being rendered.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:white;font-size:%1px;background:transparent;").arg(size));
    return l;
}

QLabel *title(const QString &text, QWidget *parent)
{
    QLabel *l = label(text, 16, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QPushButton *saveButton(QWidget *parent)
{
    auto *button = new QPushButton(S::current()->save(), parent);
    button->setObjectName(QStringLiteral("roomSetSave"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{background:#0063FF;color:white;border:none;border-radius:20px;min-height:40px;}"));
    return button;
}

// One line without frame; at most `max` characters.
QLineEdit *field(int max, const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    // The limit is set before any text, so a later setText with a longer string is cut to it as
    // well, not just what the user types.
    edit->setMaxLength(max);
    edit->setPlaceholderText(hint);
    edit->setStyleSheet(
        QStringLiteral("QLineEdit{background:#2C2C2E;color:white;border:none;border-radius:6px;"
                       "padding:8px 10px;font-size:14px;}"));
    return edit;
}

// A sheet at most 80 % as high as what it is shown over.
QSize boundedHint(const QWidget *sheet, QSize hint)
{
    // Without a parent there is nothing to measure against and the hint passes unchanged. With a
    // host 600 high the limit is 600 * 8 / 10 = 480, so a hint of 702 becomes 480 while one of 300
    // stays.
    if (const QWidget *host = sheet->parentWidget())
        hint.setHeight(std::min(hint.height(), host->height() * 8 / 10));
    return hint;
}

// A sheet whose content changed after it was shown takes the height it now asks for, at the bottom.
void refit(QWidget *sheet)
{
    QWidget *host = sheet->parentWidget();
    // A sheet that is not on screen yet needs no correction here: its sizeHint already counts the
    // new content when it is asked for later.
    if (!host || !sheet->isVisible())
        return;
    // For a sheet whose sizeHint goes through boundedHint the limit of eight tenths has already
    // been applied, so this one of nine tenths bites only for other sheets. With a host 800 high
    // and a hint of 360, the sheet is placed at y = 440 and spans the full width.
    const int h = std::min(sheet->sizeHint().height(), host->height() * 9 / 10);
    sheet->setGeometry(0, host->height() - h, host->width(), h);
}

void closeSheet(QWidget *sheet)
{
    // The route to remove is named by the sheet itself. Outside a navigator nothing happens.
    if (Navigator *navigator = Navigator::maybeOf(sheet))
        navigator->removeRoute(sheet);
}

// Sheets whose content may not fit scroll it: the content goes into a frameless scroll area.
QVBoxLayout *scrollingColumn(QWidget *sheet)
{
    // The layout handed back belongs to the inner body, not to the sheet. Callers may create their
    // widgets with the sheet as parent, since adding them to this column moves them under the
    // body.
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("roomSetBody"));
    body->setStyleSheet(QStringLiteral("#roomSetBody{background:transparent;}"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 20);
    column->setSpacing(10);
    // The body must have its layout before it is given to the scroll area, otherwise it would not
    // become visible. From here on the scroll area owns it.
    scroll->setWidget(body);
    // Together with the transparent styles above, this lets the dark background of the sheet show
    // through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    return column;
}

// An absent value and the literal text "null" both become an empty string, so neither shows up as
// a name or notice in a field.
QString textOf(const std::optional<QString> &value)
{
    const QString text = value.value_or(QString());
    return text == QStringLiteral("null") ? QString() : text;
}

// A picture cell's frame: blue when chosen, invisible otherwise.
void frame(QWidget *cell, bool chosen)
{
    // The cell needs its object name before this is called, because the name forms the selector
    // that keeps the border off the picture and label inside. The transparent border has the same
    // width as the blue one, so choosing a cell does not shift its content.
    cell->setStyleSheet(QStringLiteral("#%1{border:1px solid %2;border-radius:6px;background:transparent;}")
                            .arg(cell->objectName(), chosen ? kFrameColour : QStringLiteral("transparent")));
    // Keeps the state readable without parsing the style; DialogRoomTypeSetView::isMarked answers
    // from this property.
    cell->setProperty("chosen", chosen);
}

} // namespace room_set_dialogs

// ---- The hub ----

std::vector<LiveRoomSetEntity> DialogRoomSetView::entries()
{
    // The first number is the id that openEntry switches on, not a position, so the gaps between
    // the ids matter and must stay in step with its cases.
    const S *s = S::current();
    return {{0, s->live_room_set_tip_1(), QStringLiteral("icon_room_set_1")},
            {2, s->live_room_set_tip_3(), QStringLiteral("icon_room_set_3")},
            {4, s->live_room_set_tip_5(), QStringLiteral("icon_room_set_5")}};
}

DialogRoomSetView::DialogRoomSetView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    room_set_dialogs::makeDark(this, QStringLiteral("dialogRoomSetView"));
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);
    column->addWidget(room_set_dialogs::title(S::current()->live_room_set_title(), this));
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    const std::vector<LiveRoomSetEntity> items = entries();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LiveRoomSetEntity &entry = items[i];
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("roomSetEntry%1").arg(entry.id));
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        auto *icon = new QLabel(cell);
        icon->setPixmap(livePicture(entry.icon, QSize(40, 40)));
        stack->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *name = room_set_dialogs::label(entry.name, 12, cell);
        name->setObjectName(QStringLiteral("entryName"));
        stack->addWidget(name, 0, Qt::AlignHCenter);
        // The id is captured by value because the list of entries is local to this constructor and
        // gone by the time of a tap.
        onTap(cell, [this, id = entry.id] { openEntry(id); });
        grid->addWidget(cell, int(i) / 4, int(i) % 4);
        m_cells.push_back(cell);
    }
    // All four columns get an equal share even when fewer cells exist, so three entries each keep
    // a quarter of the width instead of spreading out.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addStretch(1);
}

QWidget *DialogRoomSetView::cell(int index) const
{
    return index >= 0 && index < int(m_cells.size()) ? m_cells[std::size_t(index)] : nullptr;
}

// Takes an entry's id, not its place in the grid: the cell at index 1 carries id 2 and opens the
// admin list. Ids 1, 3 and 5 have a sheet here but are not in entries(), so no cell of the hub
// leads to them. An unknown id returns before anything is shown.
QWidget *DialogRoomSetView::openEntry(std::int64_t id)
{
    LiveController *c = m_controller;
    QWidget *sheet = nullptr;
    switch (id) {
    case 0:
        sheet = new DialogRoomDetailSetView(c);
        break;
    case 1:
        sheet = new DialogRoomTypeSetView(c);
        break;
    case 2:
        sheet = new DialogAdminListView(c);
        break;
    case 3:
        sheet = new DialogRoomLockSetView(c);
        break;
    case 4:
        sheet = new DialogRoomScreenSetView(c);
        break;
    case 5:
        sheet = new DialogRoomBackgroundSetView(c);
        break;
    default:
        return nullptr;
    }
    // Showing the sheet is not awaited, so the caller gets the pointer straight away.
    startDetached(Navigator::showBottomSheet(this, sheet), "DialogRoomSetView.entry");
    return sheet;
}

// ---- Room information ----

DialogRoomDetailSetView::DialogRoomDetailSetView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    room_set_dialogs::makeDark(this, QStringLiteral("dialogRoomDetailSetView"));
    // Two things can be missing, hence the double test below: the pointer is null without a
    // controller, and the optional it points to is empty while no room info is held.
    const std::optional<RoomInfoEntity> *info = controller ? &controller->roomInfo() : nullptr;
    const QString name = info && *info ? room_set_dialogs::textOf((*info)->roomName) : QString();
    const QString notice = info && *info ? room_set_dialogs::textOf((*info)->roomNotice) : QString();
    QVBoxLayout *column = room_set_dialogs::scrollingColumn(this);
    const S *s = S::current();
    column->addWidget(room_set_dialogs::title(s->live_room_detail_set_title(), this));
    column->addWidget(room_set_dialogs::label(s->live_room_detail_set_tip_1(), 14, this));
    // The current name is also the placeholder, so a user who empties the field still sees the
    // name that save() will keep.
    m_name = room_set_dialogs::field(kNameMax, name, this);
    m_name->setObjectName(QStringLiteral("roomNameField"));
    m_name->setText(name);
    column->addWidget(m_name);
    column->addWidget(room_set_dialogs::label(s->live_room_detail_set_tip_2(), 14, this));
    // With no notice to show, the placeholder is a prompt instead.
    m_notice = room_set_dialogs::field(kNoticeMax,
                                       notice.isEmpty() ? s->live_room_detail_set_tip_3() : notice, this);
    m_notice->setObjectName(QStringLiteral("roomNoticeField"));
    m_notice->setText(notice);
    column->addWidget(m_notice);
    column->addSpacing(10);
    QPushButton *save = room_set_dialogs::saveButton(this);
    column->addWidget(save);
    connect(save, &QPushButton::clicked, this,
            [this] { startDetached(this->save(), "DialogRoomDetailSetView.save"); });
}

QSize DialogRoomDetailSetView::sizeHint() const
{
    return room_set_dialogs::boundedHint(this, QSize(360, 300));
}

QCoro::Task<void> DialogRoomDetailSetView::save()
{
    // The sheet may be destroyed while the request is under way, for instance when the user
    // dismisses it. After the co_await no member may be touched unless this pointer still holds.
    const QPointer<DialogRoomDetailSetView> self(this);
    const QPointer<LiveController> c = m_controller;
    // This points into the controller, so it is used only before the co_await; both texts are
    // copied out of it by then.
    const std::optional<RoomInfoEntity> *info = c ? &c->roomInfo() : nullptr;
    QString name = m_name->text();
    // Both fields are sent on each save, so an emptied one is filled from the room info. If the
    // room is called "Jazz" and the name field is cleared, "Jazz" is sent again. Without room info
    // the value stays empty.
    if (Utils::isEmpty(name))
        name = info && *info ? (*info)->roomName.value_or(QString()) : QString();
    QString notice = m_notice->text();
    if (Utils::isEmpty(notice))
        notice = info && *info ? (*info)->roomNotice.value_or(QString()) : QString();
    if (c) {
        RoomSettingsChange change;
        change.roomName = name;
        change.roomNotice = notice;
        auto saving = c->roomSetting(std::move(change));
        co_await std::move(saving);
    }
    if (self)
        room_set_dialogs::closeSheet(self);
}

// ---- Public screen ----

DialogRoomScreenSetView::DialogRoomScreenSetView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    room_set_dialogs::makeDark(this, QStringLiteral("dialogRoomScreenSetView"));
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    const S *s = S::current();
    column->addWidget(room_set_dialogs::title(s->live_room_set_tip_5(), this));
    const auto row = [&](const QString &text, bool screenSpeech) {
        auto *line = new QHBoxLayout;
        line->addWidget(room_set_dialogs::label(text, 14, this), 1);
        auto *toggle = new ChatSettingSwitch(QColor(0x00, 0x63, 0xFF), this);
        line->addWidget(toggle);
        column->addLayout(line);
        // Connected to clicked and not to toggled: setChecked does not emit clicked, so sync() can
        // move the switches without sending a setting back.
        connect(toggle, &QAbstractButton::clicked, this,
                [this, screenSpeech](bool on) { change(screenSpeech, on); });
        return toggle;
    };
    m_screenSpeech = row(s->live_room_screen_admin_tip_1(), true);
    m_joinNotice = row(s->live_room_screen_admin_tip_2(), false);
    column->addStretch(1);
    // Sets the switches once for the present state; after that each changed signal of the
    // controller repeats it.
    sync();
    if (controller)
        connect(controller, &LiveController::changed, this, &DialogRoomScreenSetView::sync);
}

void DialogRoomScreenSetView::sync()
{
    const LiveController *c = m_controller;
    const std::optional<RoomInfoEntity> *info = c ? &c->roomInfo() : nullptr;
    // Only the value 1 counts as on. Any other value, a missing one, no room info or no controller
    // all show the switch as off.
    m_screenSpeech->setChecked(info && *info && (*info)->screenSpeech == 1);
    m_joinNotice->setChecked(info && *info && (*info)->joinRoomNotice == 1);
}

// The flag picks the row: true is the public screen, false the entrance notice. The controller's
// local value is set first and the request follows without being awaited, so the switch does not
// wait for an answer.
void DialogRoomScreenSetView::change(bool screenSpeech, bool on)
{
    LiveController *c = m_controller;
    // On is 1 and off is 2, not 0, matching the test for 1 in sync().
    const std::int64_t value = on ? 1 : 2;
    (screenSpeech ? m_screenSpeech : m_joinNotice)->setChecked(on);
    if (!c)
        return;
    c->setRoomSwitchLocally(screenSpeech, value);
    // Just the field of the switched row is assigned; the other row's setting is left out of this
    // change.
    RoomSettingsChange setting;
    (screenSpeech ? setting.screenSpeech : setting.joinRoomNotice) = value;
    startDetached(c->roomSetting(std::move(setting)), "LiveController.roomSetting");
}

// ---- Room type ----

DialogRoomTypeSetView::DialogRoomTypeSetView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    room_set_dialogs::makeDark(this, QStringLiteral("dialogRoomTypeSetView"));
    // The type may arrive as text or as a number, and is brought to text so that it can be
    // compared with the ids in m_ids. Both "3" and 3 end up as "3" and match a category whose
    // typeId is 3. A value of another kind leaves the choice null, so no cell is marked.
    if (controller && controller->roomInfo() && !Utils::isEmpty(controller->roomInfo()->roomType)) {
        const Json &type = controller->roomInfo()->roomType;
        if (type.is_string())
            m_choice = QString::fromStdString(type.get<std::string>());
        else if (type.is_number_integer())
            m_choice = QString::number(type.get<std::int64_t>());
        else if (type.is_number())
            m_choice = QString::fromStdString(type.dump());
    }
    QVBoxLayout *column = room_set_dialogs::scrollingColumn(this);
    column->addWidget(room_set_dialogs::title(S::current()->live_room_type_set_title(), this));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const std::vector<VoiceCategoryEntity> types =
        controller ? controller->categoryList() : std::vector<VoiceCategoryEntity>{};
    for (std::size_t i = 0; i < types.size(); ++i) {
        const VoiceCategoryEntity &type = types[i];
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("roomTypeCell%1").arg(i));
        cell->setAttribute(Qt::WA_StyledBackground, true);
        // Four to a row, a little taller than wide.
        cell->setFixedHeight(84);
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(4, 4, 4, 4);
        stack->setSpacing(4);
        auto *picture = new CachedNetworkImage(cell);
        picture->setFixedHeight(50);
        picture->setFit(CachedNetworkImage::Fit::cover);
        picture->setUrl(ImageCdnUrl::resolve(type.typeImg.value_or(QString())));
        stack->addWidget(picture);
        QLabel *name = room_set_dialogs::label(type.typeName.value_or(QString()), 12, cell);
        name->setAlignment(Qt::AlignCenter);
        stack->addWidget(name);
        // The index is captured by value and stays valid because cells are added only in this
        // constructor.
        onTap(cell, [this, i] { tapCell(int(i)); });
        grid->addWidget(cell, int(i) / 4, int(i) % 4);
        m_cells.push_back(cell);
        // m_ids runs parallel to m_cells, so a category without an id still gets an entry, an
        // empty one. Skipping it would shift the ids of all later cells.
        m_ids.push_back(type.typeId ? QString::number(*type.typeId) : QString());
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addSpacing(10);
    QPushButton *save = room_set_dialogs::saveButton(this);
    column->addWidget(save);
    column->addStretch(1);
    connect(save, &QPushButton::clicked, this,
            [this] { startDetached(this->save(), "DialogRoomTypeSetView.save"); });
    // Runs after the loop because it needs both lists complete; it marks the type the room already
    // has.
    paintMarks();
}

QSize DialogRoomTypeSetView::sizeHint() const
{
    // Rounds up to full rows of four: 5 cells give (5 + 3) / 4 = 2 rows and a hint of 150 + 2 * 92
    // = 334. The 92 is the fixed cell height of 84 plus the grid spacing of 8, so these numbers
    // change together.
    const int rows = (int(m_cells.size()) + 3) / 4;
    return room_set_dialogs::boundedHint(this, QSize(360, 150 + rows * 92));
}

QWidget *DialogRoomTypeSetView::cell(int index) const
{
    return index >= 0 && index < int(m_cells.size()) ? m_cells[std::size_t(index)] : nullptr;
}

bool DialogRoomTypeSetView::isMarked(int index) const
{
    const QWidget *c = cell(index);
    return c && c->property("chosen").toBool();
}

void DialogRoomTypeSetView::paintMarks()
{
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        room_set_dialogs::frame(m_cells[i], !m_ids[i].isEmpty() && m_ids[i] == m_choice);
}

void DialogRoomTypeSetView::tapCell(int index)
{
    if (index < 0 || index >= int(m_cells.size()))
        return;
    // Only the local choice changes here; nothing is sent until save(). Tapping a cell without an
    // id clears the choice.
    m_choice = m_ids[std::size_t(index)];
    paintMarks();
}

QCoro::Task<void> DialogRoomTypeSetView::save()
{
    const QPointer<DialogRoomTypeSetView> self(this);
    if (const QPointer<LiveController> c = m_controller) {
        RoomSettingsChange change;
        // The choice is null when the room had no usable type and no cell was tapped, or when the
        // tapped category has no id. The field is given a string in that case as well.
        change.roomType = m_choice.isNull() ? QString(QLatin1String("")) : m_choice;
        auto saving = c->roomSetting(std::move(change));
        co_await std::move(saving);
    }
    if (self)
        room_set_dialogs::closeSheet(self);
}

// ---- Room lock ----

DialogRoomLockSetView::DialogRoomLockSetView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    room_set_dialogs::makeDark(this, QStringLiteral("dialogRoomLockSetView"));
    QVBoxLayout *column = room_set_dialogs::scrollingColumn(this);
    const S *s = S::current();
    column->addWidget(room_set_dialogs::title(s->live_room_lock_title(), this));
    // The field opens empty even for a locked room, and the hint is a fixed prompt, so saving
    // without typing counts as an empty password.
    m_password = room_set_dialogs::field(kPasswordMax, s->live_room_lock_tip(), this);
    m_password->setObjectName(QStringLiteral("roomPasswordField"));
    // A password is never shown on screen.
    m_password->setEchoMode(QLineEdit::Password);
    column->addWidget(m_password);
    column->addSpacing(10);
    QPushButton *save = room_set_dialogs::saveButton(this);
    column->addWidget(save);
    column->addStretch(1);
    connect(save, &QPushButton::clicked, this,
            [this] { startDetached(this->save(), "DialogRoomLockSetView.save"); });
}

QSize DialogRoomLockSetView::sizeHint() const
{
    return room_set_dialogs::boundedHint(this, QSize(360, 200));
}

QCoro::Task<void> DialogRoomLockSetView::save()
{
    const QPointer<DialogRoomLockSetView> self(this);
    const QString password = m_password->text();
    if (const QPointer<LiveController> c = m_controller) {
        RoomSettingsChange change;
        change.roomPassword = password.isNull() ? QString(QLatin1String("")) : password;
        // The lock state follows from the password and uses the same coding as the switches:
        // "1234" is sent with 1, an empty field with 2. Both values travel in one change, so they
        // cannot disagree.
        change.roomLock = Utils::isEmpty(password) ? 2 : 1;
        auto saving = c->roomSetting(std::move(change));
        co_await std::move(saving);
    }
    if (self)
        room_set_dialogs::closeSheet(self);
}

// ---- Room background ----

DialogRoomBackgroundSetView::DialogRoomBackgroundSetView(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    room_set_dialogs::makeDark(this, QStringLiteral("dialogRoomBackgroundSetView"));
    QVBoxLayout *column = room_set_dialogs::scrollingColumn(this);
    column->addWidget(room_set_dialogs::title(S::current()->live_room_set_tip_6(), this));
    m_grid = new QGridLayout;
    m_grid->setSpacing(8);
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, 1);
    column->addLayout(m_grid);
    column->addSpacing(10);
    QPushButton *save = room_set_dialogs::saveButton(this);
    column->addWidget(save);
    column->addStretch(1);
    connect(save, &QPushButton::clicked, this, &DialogRoomBackgroundSetView::save);
    // Started last, because the answer leads to rebuild(), which adds its cells to m_grid. Until
    // then the sheet shows just the title and the save button.
    startDetached(getData(), "DialogRoomBackgroundSetView.getData");
}

QSize DialogRoomBackgroundSetView::sizeHint() const
{
    // Rounds up to rows of three: 7 cells give (7 + 2) / 3 = 3 rows and a hint of 150 + 3 * 70 =
    // 360. Before the list has arrived there are no rows and the hint is 150.
    const int rows = (int(m_cells.size()) + 2) / 3;
    return room_set_dialogs::boundedHint(this, QSize(360, 150 + rows * 70));
}

QCoro::Task<void> DialogRoomBackgroundSetView::getData()
{
    const QPointer<DialogRoomBackgroundSetView> self(this);
    auto asking = ApiVoiceLive::instance().getLiveRoomBackgroundList();
    const BaseResponse reply = co_await std::move(asking);
    // The sheet may have gone while the list was being fetched, so self is tested before any
    // member is used. A refused or unreadable reply ends here and leaves list and grid as they
    // were.
    if (!self || !reply.isSuccess())
        co_return;
    const ApiResult<LiveHomeBackgroundEntity> page =
        reply.read<LiveHomeBackgroundEntity>(ReadMode::strict, Decrypt::no);
    if (!page)
        co_return;
    m_backgrounds = page->lists.value_or(std::vector<LiveHomeBackgroundDetailEntity>{});
    // The choice is an index into the list just replaced, so it is dropped before the new cells
    // are drawn, none of them framed.
    m_chosen = -1;
    rebuild();
}

void DialogRoomBackgroundSetView::rebuild()
{
    // Deleting a cell also takes it out of the grid layout and deletes its picture. The pointers
    // are cleared straight afterwards, since cell() and tapCell() read the same vector.
    for (QWidget *cell : m_cells)
        delete cell;
    m_cells.clear();
    for (std::size_t i = 0; i < m_backgrounds.size(); ++i) {
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("roomBackgroundCell%1").arg(i));
        cell->setAttribute(Qt::WA_StyledBackground, true);
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(3, 3, 3, 3);
        auto *picture = new CachedNetworkImage(cell);
        picture->setFixedHeight(53);
        picture->setFit(CachedNetworkImage::Fit::cover);
        picture->setUrl(ImageCdnUrl::resolve(m_backgrounds[i].backgroundUrl.value_or(QString())));
        stack->addWidget(picture);
        // The captured index serves both m_cells and m_backgrounds, which have the same order and
        // length after this loop.
        onTap(cell, [this, i] { tapCell(int(i)); });
        m_grid->addWidget(cell, int(i) / 3, int(i) % 3);
        m_cells.push_back(cell);
        room_set_dialogs::frame(cell, false);
    }
    // Must come after the loop, because sizeHint() counts m_cells. A sheet already on screen grows
    // here from the height it had without pictures.
    room_set_dialogs::refit(this);
}

QWidget *DialogRoomBackgroundSetView::cell(int index) const
{
    return index >= 0 && index < int(m_cells.size()) ? m_cells[std::size_t(index)] : nullptr;
}

void DialogRoomBackgroundSetView::tapCell(int index)
{
    if (index < 0 || index >= int(m_cells.size()))
        return;
    m_chosen = index;
    // Each cell is framed anew, which also removes the mark from the one chosen before.
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        room_set_dialogs::frame(m_cells[i], int(i) == m_chosen);
}

void DialogRoomBackgroundSetView::save()
{
    LiveController *c = m_controller;
    // The range test covers the opening state, where m_chosen is -1, as well as an empty list.
    if (!c || m_chosen < 0 || m_chosen >= int(m_backgrounds.size()))
        return;
    RoomSettingsChange change;
    change.backgroundImage = m_backgrounds[std::size_t(m_chosen)].backgroundUrl.value_or(QString());
    // Not awaited, and nothing in the sheet depends on the answer, so the user can pick and save
    // another background straight after.
    startDetached(c->roomSetting(std::move(change)), "LiveController.roomSetting");
}

} // namespace voice_live
