#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/components/list/paged_record_model.h"
#include "app/components/list/row_delegate.h"
#include "app/views/voice_live/entity/audience_detail_entity.h"
#include "app/views/voice_live/entity/live_chat_entity.h"
#include "app/views/voice_live/entity/live_people_info_entity.h"
#include "app/views/voice_live/entity/mic_information.h"

class QLabel;
class QPushButton;
class RefreshListView;
class RowAvatarCache;

namespace voice_live {

class DialogMicSetView;
class LiveController;

// A person's id as a row or line carries it: the empty text for none.
QString personIdOf(const QString &userId);

// The sex picture ("icon_nan_1" men, "icon_nv_1" women, "icon_moren_1" unknown) with the age over it.
class SexAgeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 35;
    static constexpr int kHeight = 15;

    SexAgeWidget(const QString &userSex, const QString &age, QWidget *parent = nullptr);

    // The picture's name.
    const QString &picture() const { return m_picture; }
    // Six spaces (over the sex symbol) and the age; empty without an age.
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_picture;
    QString m_text;
};

// One page of the room's audience at a time; the owner is never among the rows.
class AudienceRowModel : public PagedRecordModel<AudienceDetailEntity> {
    Q_OBJECT
public:
    AudienceRowModel(QString roomNo, QString roomCode, QString ownerId, QObject *parent = nullptr);
    // Removes the first row of `userId`.
    void removeUser(const QString &userId);
};

// An audience row: "avatar", "name", "account" and, by mode, "button:invite" or "button:kick".
class AudienceRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kAvatar = 36;
    static constexpr int kRowHeight = 60;

    AudienceRowDelegate(int mode, QAbstractItemView *view);
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    int m_mode;
    RowAvatarCache *m_avatars;
};

// The people of the room who hold no seat, paged from the service. `mode` 0 only lists them, 1 offers
// "邀请" (the invite action gets the person's id), 2 offers "踢出房间".
class DialogAudienceListView : public QWidget {
    Q_OBJECT
public:
    enum Mode { plain = 0, invite = 1, management = 2 };
    static constexpr int kHeight = 600;

    DialogAudienceListView(LiveController *controller, int mode,
                           std::function<void(const QString &userId)> inviteAction = {},
                           QWidget *parent = nullptr);

    int mode() const { return m_mode; }
    AudienceRowModel *model() const { return m_model; }
    RefreshListView *list() const { return m_list; }
    AudienceRowDelegate *delegate() const { return m_delegate; }
    // What a tap on `region` of row `row` does.
    void tapRow(int row, const QString &region);

private:
    void kick(int row);

    QPointer<LiveController> m_controller;
    int m_mode;
    std::function<void(const QString &)> m_inviteAction;
    AudienceRowModel *m_model = nullptr;
    AudienceRowDelegate *m_delegate = nullptr;
    RefreshListView *m_list = nullptr;
};

// One person of the room: their face, name, badge, ID and signature, and what the viewer may do to them:
// leave their own seat, manage the person's seat, report them.
class DialogRoomPeopleAdminView : public QWidget {
    Q_OBJECT
public:
    // How far the avatar stands above the sheet's top edge.
    static constexpr int kAvatarRise = 40;
    static constexpr int kAvatar = 61;

    DialogRoomPeopleAdminView(LiveController *controller, QString userId, QString nickname, QString micId,
                              std::optional<MicInformation> seat = std::nullopt, QWidget *parent = nullptr);

    // Loads the profile (done once on opening); a refusal leaves the fields empty.
    QCoro::Task<void> load();
    const std::optional<LivePeopleInfoEntity> &profile() const { return m_profile; }

    QLabel *nicknameLabel() const { return m_nickname; }
    QLabel *accountLabel() const { return m_account; }
    QLabel *signatureLabel() const { return m_signature; }
    SexAgeWidget *sexAge() const { return m_sexAge; }
    // Null while not offered.
    QPushButton *leaveSeatButton() const { return m_leaveSeat; }
    DialogMicSetView *seatControls() const { return m_seatControls; }
    QPushButton *reportLink() const { return m_report; }
    QWidget *avatar() const { return m_avatar; }

    void tapAvatar();
    void tapLeaveSeat();
    void tapReport();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showProfile();
    void close();

    QPointer<LiveController> m_controller;
    QString m_userId;
    QString m_micId;
    std::optional<LivePeopleInfoEntity> m_profile;
    QWidget *m_avatar = nullptr;
    QLabel *m_nickname = nullptr;
    QWidget *m_badgeRow = nullptr;
    SexAgeWidget *m_sexAge = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_signature = nullptr;
    QPushButton *m_leaveSeat = nullptr;
    DialogMicSetView *m_seatControls = nullptr;
    QPushButton *m_report = nullptr;
};

namespace line_moderation {
// The wait between the action sheet closing and the next sheet opening.
inline std::chrono::milliseconds followDelay{100};
// The ban picker's entries and the ban type of each, in picker order.
QStringList banChoices();
std::int64_t banTypeAt(int index);
// What a room's moderation sheet does with the choices, and the object names of its parts.
struct Sheet {
    QString sheetName;
    QString muteName;
    QString kickName;
    QString confirmName;
    // Bans the person for the chosen ban type (0 lifts a ban) and tells what came of it.
    std::function<QCoro::Task<void>(QString userId, std::int64_t banType)> ban;
    // Kicks the person once confirmed; the confirmation closes when the task ends.
    std::function<QCoro::Task<void>(QString userId)> kick;
};
// The sheet to moderate `userId` on the screen `context`: "禁言" opens the picker of ban times and "踢出" (in
// red) a confirmation, each `followDelay` after the sheet closed, and only while `lifetime` lives.
void show(QWidget *context, QObject *lifetime, const QString &userId, Sheet sheet);
// A tap on the chat line `line` of the room screen `context`: a manager gets the sheet to ban or kick the
// writer, on anyone's line but their own. Answers whether it opened.
bool open(QWidget *context, LiveController *controller, const LiveChatEntity &line);
} // namespace line_moderation

} // namespace voice_live
