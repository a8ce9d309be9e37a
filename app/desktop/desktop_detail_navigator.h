#pragma once

#include <functional>
#include <optional>

#include "app/router/navigator.h"

// The detail pane's own navigator. Its keyed pages are the placeholder (key "desktop-detail-empty") and,
// when the owner has a selection, the selection's page above it; pages, dialogs and sheets opened from
// inside stay in this pane, keyboard focus stays inside it, and pages asking for the screen's size get
// the pane's size. When the selection's page leaves (the user went back, or the page closed itself),
// `onClose` tells the owner to drop its selection.
class DesktopDetailNavigator : public Navigator {
    Q_OBJECT
public:
    static const QString placeholderKey; // "desktop-detail-empty"

    using CloseHandler = std::function<void()>;

    // Takes `placeholder` over. `page` is built only when its key is new to the pane.
    DesktopDetailNavigator(QWidget *placeholder, std::optional<KeyedPage> page, CloseHandler onClose,
                           QWidget *parent = nullptr);
    ~DesktopDetailNavigator() override;

    // The owner's new selection: a page with the same key keeps its widget (and state); another key
    // replaces the page; none leaves the placeholder.
    void setPage(std::optional<KeyedPage> page);
    std::optional<QString> pageKey() const;
    void setOnClose(CloseHandler onClose) { m_onClose = std::move(onClose); }

    QWidget *placeholder() const { return m_placeholder; }

private:
    void onPageRemoved(const QString &key);

    QWidget *m_placeholder = nullptr;
    std::optional<KeyedPage> m_page;
    CloseHandler m_onClose;
    bool m_alive = true;
};
