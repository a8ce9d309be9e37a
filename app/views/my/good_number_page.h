#pragma once

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

#include "app/views/my/api_good_number.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

// What the market and the all-numbers screen show of classes and numbers, apart from the widgets.
namespace good_number_market {

inline constexpr int kShownPerClass = 9;
inline constexpr int kColumns = 3;

// The class's name as shown: its classify up to the first "." (all of it without one).
QString displayName(const QString &classify);
// The orange label of a number card: the display name, or for an empty one "群靓号" (group) / "靓号".
QString tagOf(const QString &classify, int kind);
// The market's price: the number's ext1, else the class's iosPrice, else the class's price (empty texts
// skipped), else "-"; followed by "金币".
QString marketPrice(const GoodNumberTypeItem &type, const GoodNumberItem &number);
// The all-numbers screen's price: ext1 when not empty, else the class's iosPrice when there is one (even
// empty), else the number's price, else the class's price, else "-"; followed by "金币".
QString morePrice(const GoodNumberTypeItem &type, const GoodNumberItem &number);
// With a keyword, the numbers that contain it (exact, case-sensitive), else all; the first nine.
QList<GoodNumberItem> visibleNumbers(const GoodNumberTypeItem &type, const QString &keyword);
// A number card's height for the sizes of 10- and 15-point text as the user's text scale makes them.
int cardHeight(double scaled10, double scaled15);
// Takes a widget out of its page at once (finders no longer see it) and deletes it later.
void discard(QWidget *widget);
// Discards every row of `column` above the stretch that closes it.
void discardRows(QVBoxLayout *column);

} // namespace good_number_market

// A number on sale: an orange tag over the number (one line, elided), painted; its height follows the text
// scale (good_number_market::cardHeight).
class GoodNumberCard : public QPushButton {
    Q_OBJECT
public:
    GoodNumberCard(const QString &tag, const QString &number, QWidget *parent = nullptr);

    QString tag() const { return m_tag; }
    QString number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_tag;
    QString m_number;
};

// The confirmation of a purchase: the number and what it costs, "取消" (false) or "确认支付" (true). Shown
// as a bottom sheet; any other close is no confirmation.
class GoodNumberPaySheet : public QWidget {
    Q_OBJECT
public:
    GoodNumberPaySheet(const QString &number, const QString &priceText, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    // Shows the sheet over `context` and answers whether the user confirmed.
    static QCoro::Task<bool> ask(QWidget *context, QString number, QString priceText);

private:
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

// The good-number market: classes of personal ("ID靓号") or group ("群ID靓号") numbers with up to nine
// numbers each, filtered here by a keyword. A class header opens all its numbers; a number card asks the
// payment gate, which the desktop client never passes.
class GoodNumberPage : public QWidget {
    Q_OBJECT
public:
    explicit GoodNumberPage(QWidget *parent = nullptr);

    int kind() const { return m_kind; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    const QList<GoodNumberTypeItem> &classes() const { return m_classes; }
    QString keyword() const { return m_keyword; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *tab(int kind) const { return kind == good_number_kind::group ? m_tabs[1] : m_tabs[0]; }
    QLabel *emptyLabel() const { return m_empty; }
    // The class cards shown, in order; and their headers and number cards by object name
    // ("goodNumberClassHeader", "goodNumberCard").
    QList<QWidget *> classCards() const;

    void switchKind(int kind);
    void doSearch();
    // Shows these classes in place of the loaded ones; a load still running is dropped.
    void setClasses(QList<GoodNumberTypeItem> classes);
    QCoro::Task<void> load();
    // A number card's tap: the payment gate first (it refuses on the desktop).
    void confirmBuy(const GoodNumberTypeItem &type, const GoodNumberItem &number);
    void openClass(const GoodNumberTypeItem &type);

    // The purchase: the payment gate first, which the desktop never passes; then buyPastGate.
    QCoro::Task<bool> buy(GoodNumberTypeItem type, GoodNumberItem number);
    // What a purchase does once paying is allowed: the youth-mode check, the signed-in user, for a group
    // number the group (chosen on SelectGroupForGoodNumber), the order, and after a success the account's
    // or the group's number and the classes again. Answers whether the number was bought.
    QCoro::Task<bool> buyPastGate(GoodNumberTypeItem type, GoodNumberItem number);
    bool isBuying() const { return m_buying; }
    // Where the order goes: ApiGoodNumber::saveGoodNumberByIosCoin (the gate's refusal) unless replaced.
    using Purchase = std::function<QCoro::Task<BaseResponse>(QString gId, QString numberId, QString uid)>;
    void setPurchase(Purchase purchase) { m_purchase = std::move(purchase); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();
    void rebuild();
    QWidget *makeClassCard(const GoodNumberTypeItem &type);
    QCoro::Task<void> syncAfterPurchase(QString number, QString gId);

    Purchase m_purchase;
    int m_kind = good_number_kind::personal;
    bool m_loading = true;
    bool m_buying = false;
    QString m_error;
    QList<GoodNumberTypeItem> m_classes;
    QString m_keyword;
    quint64 m_loadTurn = 0;

    QPushButton *m_tabs[2] = {nullptr, nullptr};
    QWidget *m_bars[2] = {nullptr, nullptr};
    QLineEdit *m_search = nullptr;
    QPushButton *m_searchButton = nullptr;
    QStackedLayout *m_body = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
};

// All numbers of one class, twelve a page; "换一换" moves to the next page.
class GoodNumberMorePage : public QWidget {
    Q_OBJECT
public:
    GoodNumberMorePage(int kind, GoodNumberTypeItem type, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    int page() const { return m_page; }
    QString errorText() const { return m_error; }
    const QList<GoodNumberItem> &numbers() const { return m_numbers; }
    QPushButton *refreshButton() const { return m_refresh; }
    QLabel *emptyLabel() const { return m_empty; }
    QList<QWidget *> numberCards() const;

    void refresh();
    QCoro::Task<void> load();
    void tapNumber(const GoodNumberItem &number);

private:
    void showState();

    int m_kind;
    GoodNumberTypeItem m_type;
    int m_page = 1;
    bool m_loading = true;
    QString m_error;
    QList<GoodNumberItem> m_numbers;

    QPushButton *m_refresh = nullptr;
    QStackedLayout *m_body = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
};
