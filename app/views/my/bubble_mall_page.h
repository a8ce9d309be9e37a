#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ConfirmDialog;
class FNavBar;
class QGridLayout;
class QLabel;
class QPushButton;

// One chat bubble a user can dress the own messages in; id -1 is the plain default.
struct BubbleCatalogueEntry {
    int id;
    QString name;
};

// "聊天气泡": the catalogue of bubbles as a grid of previews. A member (userVip above 0) dresses the own
// messages in one of them, stored per user on this device; anyone else gets the VIP tip, whose
// "立即开通" stops at the payment gate. The default is free for everyone.
class BubbleMallPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultId = -1;
    static constexpr int kColumns = 3;
    static constexpr int kGap = 15;

    explicit BubbleMallPage(QWidget *parent = nullptr);

    // In grid order: the default first, then ids 1..14.
    static QList<BubbleCatalogueEntry> catalogue();
    static bool isCatalogueId(int id);
    // "assets/images/bubble/<name>.png"
    static QString previewPath(const BubbleCatalogueEntry &entry);
    // userVip read as an integer (missing or no integer counts as 0) above 0.
    static bool mayDress(const std::optional<QString> &userVip);

    QString title() const;
    int selected() const { return m_selected; }
    // The buttons of the cells, in catalogue order.
    QList<QPushButton *> applyButtons() const { return m_buttons; }
    // The open VIP tip, if any.
    ConfirmDialog *tipDialog() const;

    // Marks the stored bubble when it is in the catalogue; anything else leaves the default marked.
    QCoro::Task<void> _loadSelected();
    // Dresses the own messages in `id` (the default needs no membership), or shows the VIP tip.
    QCoro::Task<void> _applyBubble(int id);
    // What "立即开通" of the tip does behind the payment gate: closes the tip and opens the VIP centre.
    void _openVipBehindGate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGrid();
    void layoutCells();
    void refreshButtons();
    void showVipTip();

    FNavBar *m_navBar = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QList<QWidget *> m_cells;
    QList<QPushButton *> m_buttons;
    QPointer<ConfirmDialog> m_tip;
    int m_selected = kDefaultId;
};
