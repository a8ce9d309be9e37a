#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class DesktopDetailNavigator;
class DesktopWorkspace;
class QLabel;
class QPushButton;

// The discover tab ("发现"): five entries beside the detail pane that shows the chosen one's page — "朋友圈"
// (the moments feed), "线上会议", "会员中心", "靓号" (the good-number market; a purchase there passes the
// youth-mode gate) and "聊天气泡". Choosing the shown entry again keeps its page, another replaces it; when the page closes itself
// the selection clears and the placeholder returns. The tab is kept alive, so the selection survives tab
// switches.
class FindView : public QWidget {
    Q_OBJECT
public:
    explicit FindView(QWidget *parent = nullptr);

    // The tab's title, the list's heading.
    QString title() const;
    // The entries' titles, in order.
    static QStringList titles();
    // The placeholder's text in the current locale.
    static QString placeholderText();

    void select(const QString &title);
    std::optional<QString> selection() const { return m_selection; }

    QPushButton *entry(const QString &title) const;
    DesktopWorkspace *workspace() const { return m_workspace; }
    DesktopDetailNavigator *detailNavigator() const { return m_detail; }
    QLabel *placeholderLabel() const { return m_placeholderText; }

private:
    void applySelection();
    void paintEntries();

    std::optional<QString> m_selection;
    QList<QPushButton *> m_entries;
    DesktopWorkspace *m_workspace = nullptr;
    DesktopDetailNavigator *m_detail = nullptr;
    QLabel *m_placeholderText = nullptr;
    QWidget *m_list = nullptr;
    QLabel *m_heading = nullptr;
};
