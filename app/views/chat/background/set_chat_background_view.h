#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLabel;
class QPushButton;
class QScrollArea;
class BackgroundBusyRing;
class BackgroundPreview;

// The chat background page "聊天背景": a 3:4 preview of the current background (at most 280 wide), the
// button "从相册选择" that picks one picture through the platform's file dialog and stores it, and
// "恢复默认" that removes the background. While a pick-and-save or a reset runs the page is busy: both
// buttons are disabled and the first shows a small ring instead of its icon. A failed pick or save shows
// the snack bar "聊天背景设置失败，请重试" and leaves the old background in place.
class SetChatBackgroundView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSnackBarDuration{4000};
    static constexpr int kPreviewMaxWidth = 280;

    explicit SetChatBackgroundView(QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    FNavBar *navBar() const { return m_navBar; }
    QPushButton *pickButton() const { return m_pick; }
    QPushButton *restoreButton() const { return m_restore; }
    QWidget *busyRing() const;
    QWidget *preview() const;
    // Whether the preview shows a picture (else the placeholder).
    bool previewShowsPicture() const;
    // Why the last pick-and-save failed; empty when none did.
    QString lastFailure() const { return m_lastFailure; }

    // The first button: picks one picture and stores it as the background.
    QCoro::Task<void> _selectBackground();
    // The second button: removes the background. An error is passed on once the page is usable again.
    QCoro::Task<void> _restoreDefault();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBusy(bool busy);
    void refresh();
    void placePreview();

    bool m_busy = false;
    QString m_lastFailure;
    FNavBar *m_navBar = nullptr;
    QScrollArea *m_scroll = nullptr;
    BackgroundPreview *m_preview = nullptr;
    QPushButton *m_pick = nullptr;
    QLabel *m_pickIcon = nullptr;
    BackgroundBusyRing *m_ring = nullptr;
    QPushButton *m_restore = nullptr;
};
