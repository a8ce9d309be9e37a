#pragma once

#include <QPointer>
#include <QWidget>

// Lies once around the root navigator: holds the app content and, above it, one layer for the
// loading overlay and the toasts, so both cover every page and dialog.
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget *parent = nullptr);
    ~OverlayHost() override;

    void setContent(QWidget *content);
    QWidget *content() const;
    // Overlays are the host's other children: always above the content. One with the property
    // "overlayFillsHost" set follows the host's size.

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void keepOverlaysOnTop();

    QPointer<QWidget> m_content;
};
