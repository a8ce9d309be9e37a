#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class Navigator;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The app bar at the top of nearly every page: leading control, title (18 px), actions; no
// shadow. Without a leading control and with `automaticallyImplyLeading`, a back arrow shows
// while the page's navigator can pop. A visitor's tap on the title "立即登录" opens the login page.
class FNavBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredHeight = 50;

    explicit FNavBar(const QString &title = QString(), QWidget *parent = nullptr);

    // The usual leading control: the icon-font back glyph whose press pops the page.
    static QWidget *backButton(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setCenterTitle(bool center);
    bool centerTitle() const { return m_centerTitle; }
    void setAutomaticallyImplyLeading(bool imply);
    bool automaticallyImplyLeading() const { return m_implyLeading; }
    // Takes ownership; nullptr removes it.
    void setLeading(QWidget *leading);
    QWidget *leading() const;
    void setActions(const QList<QWidget *> &actions);
    QList<QWidget *> actions() const;

    // The back arrow the bar shows on its own (nullptr when it shows none).
    QWidget *impliedLeading() const;
    QLabel *titleLabel() const { return m_title; }

    QSize sizeHint() const override;

signals:
    void titleTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onTitleTap();
    void relayout();
    void updateImpliedLeading();

    QLabel *m_title = nullptr;
    QPointer<QWidget> m_leading;
    QPointer<Navigator> m_watchedNavigator;
    QToolButton *m_implied = nullptr;
    QList<QPointer<QWidget>> m_actions;
    QWidget *m_actionBox = nullptr;
    QHBoxLayout *m_actionLayout = nullptr;
    bool m_centerTitle = true;
    bool m_implyLeading = true;
};
