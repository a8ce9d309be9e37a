#pragma once

#include "runner/tray_backend.h"

#include <QImage>
#include <QString>

#include <vector>

// Records what the tray icon asks of the notification area; tests decide whether a host is there.
class FakeTrayBackend : public TrayBackend {
    Q_OBJECT
public:
    enum class Op { Add, Modify, Delete };
    struct Call {
        Op op;
        QImage icon;
        QString tooltip;
    };

    bool hostPresent = true;
    bool modifySucceeds = true;
    std::vector<Call> calls;
    QMenu *menu = nullptr;
    bool *deleted = nullptr;    // set by the test to learn of the backend's destruction
    int *deleteCount = nullptr; // counts deleteIcon calls beyond the backend's life

    ~FakeTrayBackend() override
    {
        if (deleted)
            *deleted = true;
    }

    bool addIcon(const QImage &icon, const QString &tooltip) override
    {
        calls.push_back({Op::Add, icon, tooltip});
        m_shown = hostPresent;
        return hostPresent;
    }
    bool modifyIcon(const QImage &icon, const QString &tooltip) override
    {
        calls.push_back({Op::Modify, icon, tooltip});
        return m_shown && modifySucceeds && hostPresent;
    }
    void deleteIcon() override
    {
        calls.push_back({Op::Delete, QImage(), QString()});
        if (deleteCount)
            ++*deleteCount;
        m_shown = false;
    }
    void setMenu(QMenu *m) override { menu = m; }

    const Call &last() const { return calls.back(); }
    void restartHost() { emit hostRestarted(); }
    void vanishHost()
    {
        hostPresent = false;
        m_shown = false;
        emit hostVanished();
    }
    void activate(Activation a) { emit activated(a); }

private:
    bool m_shown = false;
};
