#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

#include "app/views/voice_live/entity/live_home_background_detail_entity.h"
#include "app/views/voice_live/entity/live_room_set_entity.h"

class ChatSettingSwitch;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace voice_live {

class LiveController;

// The owner's room settings: the entries it lists, each opening its sheet over this one.
class DialogRoomSetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 230;

    explicit DialogRoomSetView(LiveController *controller, QWidget *parent = nullptr);

    // The entries shown, in order: room information, admins, public screen.
    static std::vector<LiveRoomSetEntity> entries();
    // Opens the sheet of entry `id` (0 to 5) over this one; answers it, null for another id.
    QWidget *openEntry(std::int64_t id);
    // The cell of shown entry `index`.
    QWidget *cell(int index) const;

private:
    QPointer<LiveController> m_controller;
    std::vector<QWidget *> m_cells;
};

// The room's name and notice. An emptied field keeps the current value.
class DialogRoomDetailSetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameMax = 16;
    static constexpr int kNoticeMax = 100;

    explicit DialogRoomDetailSetView(LiveController *controller, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *noticeField() const { return m_notice; }
    // Sends both values and closes, whatever the service answers.
    QCoro::Task<void> save();
    QSize sizeHint() const override;

private:
    QPointer<LiveController> m_controller;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_notice = nullptr;
};

// Public chat and entrance notices, each switched at once.
class DialogRoomScreenSetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 230;

    explicit DialogRoomScreenSetView(LiveController *controller, QWidget *parent = nullptr);

    ChatSettingSwitch *screenSpeechSwitch() const { return m_screenSpeech; }
    ChatSettingSwitch *joinNoticeSwitch() const { return m_joinNotice; }
    // A switch moved to `on` (the row's own click does this).
    void change(bool screenSpeech, bool on);

private:
    void sync();

    QPointer<LiveController> m_controller;
    ChatSettingSwitch *m_screenSpeech = nullptr;
    ChatSettingSwitch *m_joinNotice = nullptr;
};

// The room's type among the categories the controller holds.
class DialogRoomTypeSetView : public QWidget {
    Q_OBJECT
public:
    explicit DialogRoomTypeSetView(LiveController *controller, QWidget *parent = nullptr);

    const QString &choice() const { return m_choice; }
    int cellCount() const { return int(m_cells.size()); }
    QWidget *cell(int index) const;
    // Whether cell `index` carries the mark of the chosen type.
    bool isMarked(int index) const;
    void tapCell(int index);
    QCoro::Task<void> save();
    QSize sizeHint() const override;

private:
    void paintMarks();

    QPointer<LiveController> m_controller;
    QString m_choice;
    std::vector<QWidget *> m_cells;
    std::vector<QString> m_ids;
};

// The room's password: an empty one unlocks the room.
class DialogRoomLockSetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPasswordMax = 10;

    explicit DialogRoomLockSetView(LiveController *controller, QWidget *parent = nullptr);

    QLineEdit *passwordField() const { return m_password; }
    QCoro::Task<void> save();
    QSize sizeHint() const override;

private:
    QPointer<LiveController> m_controller;
    QLineEdit *m_password = nullptr;
};

// The room's background among those the service offers.
class DialogRoomBackgroundSetView : public QWidget {
    Q_OBJECT
public:
    explicit DialogRoomBackgroundSetView(LiveController *controller, QWidget *parent = nullptr);

    // Loads the backgrounds (done once on opening); a refusal leaves none.
    QCoro::Task<void> getData();
    const std::vector<LiveHomeBackgroundDetailEntity> &backgrounds() const { return m_backgrounds; }
    int chosen() const { return m_chosen; }
    QWidget *cell(int index) const;
    void tapCell(int index);
    // Sends the chosen background (nothing without one); the sheet stays.
    void save();
    QSize sizeHint() const override;

private:
    void rebuild();

    QPointer<LiveController> m_controller;
    std::vector<LiveHomeBackgroundDetailEntity> m_backgrounds;
    int m_chosen = -1;
    QGridLayout *m_grid = nullptr;
    std::vector<QWidget *> m_cells;
};

} // namespace voice_live
