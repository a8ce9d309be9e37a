#pragma once

#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

#include "app/views/voice_live/entity/audience_detail_entity.h"

class QGridLayout;
class QVBoxLayout;

namespace voice_live {

class LiveController;

// The room's admins with their removal, and the way to appoint more from the seated users.
class DialogAdminListView : public QWidget {
    Q_OBJECT
public:
    explicit DialogAdminListView(LiveController *controller, QWidget *parent = nullptr);

    // Reads the list again; a failure keeps the rows shown.
    QCoro::Task<void> load();
    const std::vector<AudienceDetailEntity> &admins() const { return m_admins; }
    // "移除" on row `index`: no confirmation.
    void remove(int index);
    // "选择麦上用户": the picker, reloading this list after a save.
    void openPicker();

private:
    void rebuild();

    LiveController *m_controller;
    std::vector<AudienceDetailEntity> m_admins;
    QVBoxLayout *m_rows = nullptr;
};

// Every seat of the room to pick new admins from, in pick order.
class DialogAdminAddView : public QWidget {
    Q_OBJECT
public:
    DialogAdminAddView(LiveController *controller, std::function<void()> action, QWidget *parent = nullptr);

    void tapSeat(int index);
    const QStringList &picks() const { return m_picks; }
    void save();

private:
    void paintRings();

    LiveController *m_controller;
    std::function<void()> m_action;
    QStringList m_picks;
    std::vector<QWidget *> m_cells;
    std::vector<QString> m_cellIds;
};

} // namespace voice_live
