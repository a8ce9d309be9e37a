#pragma once

#include <QStringList>
#include <QWidget>

#include <chrono>
#include <optional>

class QToolButton;
class QPushButton;

// The share sheet of a post: "分享至", four targets in one row ("微信", "QQ", "朋友圈", "复制链接"), a
// divider and "取消". Only "复制链接" acts on this client: it copies the link and confirms with a snack bar.
// Every target then closes the sheet. Title, text and picture travel with the sheet; it shows none of them.
class SharePage : public QWidget {
    Q_OBJECT
public:
    static inline std::chrono::milliseconds snackDuration{4000};

    SharePage(bool isVideo, bool isPoster, QString link, QString title, QString text,
              std::optional<QString> picture, QWidget *parent = nullptr);

    // Opens a sheet on the navigator of `context` (the detail pane's inside it, else the root's); answers it
    // (owned by the navigator), null when there was none to show it on.
    static SharePage *open(QWidget *context, QString link, QString title, QString text,
                           std::optional<QString> picture);

    QString link() const { return m_link; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    const std::optional<QString> &picture() const { return m_picture; }

    // The labels in grid order, and a cell by its label.
    QStringList labels() const;
    QToolButton *cell(const QString &label) const;
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QToolButton *_buildShareButton(int index, const QString &label, bool copies);
    void _copyLink();
    void close();

    QString m_link;
    QString m_title;
    QString m_text;
    std::optional<QString> m_picture;
    QList<QToolButton *> m_cells;
    QPushButton *m_cancel = nullptr;
};
