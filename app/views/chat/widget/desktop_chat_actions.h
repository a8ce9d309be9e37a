#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;

// One entry of a chat's "+" panel: its key (what the chat does with it), its shown name and its icon (a
// resource path).
struct ChatActionOption {
    QString key;
    QString name;
    QString icon;
    bool operator==(const ChatActionOption &) const = default;
};

// The desktop's "+" panel of a chat: one bar of labelled icon buttons under the input row. Entries keyed
// "camera" or "location" are left out; with nothing left the bar takes no space at all. Otherwise it is 80
// high with a thin top border in the divider colour, padded 8 left and right and 6 above and below; the
// buttons share one row left-aligned, the row at most 96 × their number wide. A button is the icon (38 × 38,
// fitted), 6 below it the name on one line (shrunk to fit), a rounded highlight (radius 8) on hover and
// press, and the name as tooltip; a click hands its key to `actionChosen`.
class DesktopChatActions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;
    static constexpr int kMaxButtonWidth = 96;
    static constexpr int kIconSize = 38;
    static constexpr int kIconTextGap = 6;
    static constexpr int kPaddingX = 8;
    static constexpr int kPaddingY = 6;
    static constexpr int kRadius = 8;

    explicit DesktopChatActions(const QList<ChatActionOption> &options, QWidget *parent = nullptr);

    // The entries shown, in order.
    const QList<ChatActionOption> &shownOptions() const { return m_shown; }
    QList<QAbstractButton *> buttons() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void actionChosen(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    QList<ChatActionOption> m_shown;
    QList<QAbstractButton *> m_buttons;
};

// The entries of a chat's "+" panel in their order, with the names of the locale current at the call:
// "photo", "camera", "media" (calls; one-to-one chats only), "file", "business_card", "favorite", "red".
QList<ChatActionOption> chatPlusOptions(bool oneToOne);
