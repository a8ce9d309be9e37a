#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/my/model/vip_category_kp_model.h"

class FNavBar;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// "会员中心": the user's membership, the durations of the VIP, SVIP and SSVIP levels with their coin
// prices, the level's privileges and the bar that opens a membership; opening stops at the payment gate.
// "VIP功能设置" leads a member to the automatic reply.
class VipView : public QWidget {
    Q_OBJECT
public:
    // From this height on the bottom bar stays below the scrolling area; lower, it ends the content.
    static constexpr int kFixedBarMinHeight = 280;

    explicit VipView(QWidget *parent = nullptr);

    // 0 VIP, 1 SVIP, 2 SSVIP.
    int level() const { return m_level; }
    static QString levelName(int level);
    // The price list's category of a level: "1", "2", "3".
    static QString categoryOf(int level);
    // The friend and group limit of a level when its duration gives none.
    static QString defaultLimit(int level);

    bool isLoading() const { return m_loading; }
    bool consent() const { return m_consent; }
    const QList<VipCategoryKpModel> &items() const { return m_items; }
    const std::optional<VipCategoryKpModel> &selected() const { return m_selected; }
    // The limits the privileges show: the selected duration's when it has them, else the level's default.
    QString friendLimit() const;
    QString groupLimit() const;
    // Whether the bottom bar lies below the scrolling area (else at the end of the content).
    bool barFixed() const { return m_barFixed; }

    FNavBar *navBar() const { return m_navBar; }
    QList<QPushButton *> tabs() const { return m_tabs; }
    QList<QPushButton *> durationCards() const { return m_cards; }
    QWidget *spinner() const { return m_spinner; }
    QLabel *privilegeHeader() const { return m_privilegeHeader; }
    // The privileges' subtitles, in grid order.
    QList<QLabel *> privilegeSubtitles() const { return m_subtitles; }
    // "VIP功能设置", the way to the automatic reply.
    QPushButton *autoReplyEntry() const { return m_featureLink; }
    QWidget *bottomBar() const { return m_bar; }
    QLabel *barPrice() const { return m_barPrice; }
    QPushButton *consentBox() const { return m_consentBox; }
    QPushButton *consentText() const { return m_consentText; }
    QPushButton *agreementLink() const { return m_agreementLink; }
    QPushButton *openButton() const { return m_openButton; }
    // The user section's texts: the name and the membership's end (or the invitation).
    QString userEndText() const;

    // Opens the auto-reply settings for a member (userVip present and not "0"); anyone else is told to
    // become one.
    void openAutoReply();
    void selectItem(int index);
    void flipConsent();

    // Loads the shown level's durations; a reply that arrives after another level was chosen is dropped.
    QCoro::Task<void> _load();
    void _onTab(int level);
    // "立即开通": the payment gate, which refuses in this client.
    void _openVip();
    // What stands behind the gate: the checks, then the purchase, and on success the membership in the
    // user's record.
    QCoro::Task<void> _openVipBehindGate();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUserSection();
    void rebuildTabs();
    void rebuildDurations();
    void rebuildPrivileges();
    void rebuildBar();
    void placeBar();

    int m_level = 0;
    QList<VipCategoryKpModel> m_items;
    std::optional<VipCategoryKpModel> m_selected;
    bool m_loading = false;
    bool m_consent = false;
    bool m_barFixed = true;

    FNavBar *m_navBar = nullptr;
    QVBoxLayout *m_pageColumn = nullptr;
    QVBoxLayout *m_contentColumn = nullptr;
    QWidget *m_userSection = nullptr;
    QList<QPushButton *> m_tabs;
    QList<QWidget *> m_underlines;
    QStackedLayout *m_durationStack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_cardRow = nullptr;
    QHBoxLayout *m_cardLayout = nullptr;
    QList<QPushButton *> m_cards;
    QLabel *m_privilegeHeader = nullptr;
    QPushButton *m_featureLink = nullptr;
    QList<QLabel *> m_subtitles;
    QWidget *m_bar = nullptr;
    QLabel *m_barPrice = nullptr;
    QPushButton *m_consentBox = nullptr;
    QPushButton *m_consentText = nullptr;
    QPushButton *m_agreementLink = nullptr;
    QPushButton *m_openButton = nullptr;
};
