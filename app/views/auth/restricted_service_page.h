#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QStackedLayout;

// Puts a page that youth mode may forbid (wallet, coin store, good numbers) behind the feature gate: a
// spinner until the gate answers for `featureLabel`; allowed, the guarded page; refused, this page closes
// itself (the gate has told the user why). The gate is asked once, after the page is first on screen, and
// only while its route is the current one.
class RestrictedServicePage : public QWidget {
    Q_OBJECT
public:
    // Takes `child` over.
    RestrictedServicePage(QString featureLabel, QWidget *child, QWidget *parent = nullptr);

    QString featureLabel() const { return m_featureLabel; }
    QWidget *child() const { return m_child; }
    bool isAllowed() const { return m_allowed; }

signals:
    // The gate answered (and the page acted on it).
    void accessChecked(bool allowed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _checkAccess();
    // The widget that is this page's entry on its navigator (this page or the page holding it).
    QWidget *routeWidget() const;
    bool isCurrentRoute() const;

    QString m_featureLabel;
    QWidget *m_child = nullptr;
    QStackedLayout *m_stack = nullptr;
    bool m_allowed = false;
    bool m_checkScheduled = false;
};
