#pragma once

#include <QListView>
#include <QTest>

#include <memory>

#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/row_delegate.h"
#include "app/router/navigator.h"
#include "app/utils/ui_clock.h"
#include "app/views/contact/widget/contact_row_list.h"
#include "app/views/message/session_vm.h"
#include "devservice/message_endpoints.h"
#include "tests/contact/contact_test_support.h"
#include "tests/support/wait_until.h"

// The contact pages against the devservice: "me" signed in with an empty conversation list, a root
// navigator shown offscreen with a first page under whatever a test opens.
class ContactPagesTest : public ContactTest {
protected:
    void SetUp() override
    {
        ContactTest::SetUp();
        ui_clock::setManual(true);
        Navigator::setTransitionDurationMs(0);
        signInAs(QStringLiteral("me"), QStringLiteral("Me"));
        SessionVm::instance().clearAll();
        run(SessionVm::instance().restoreForUser(QStringLiteral("me")));
        m_host = std::make_unique<Navigator>();
        m_host->setRoot(true);
        m_host->resize(480, 760);
        m_firstPage = new QWidget;
        m_host->pushPage(m_firstPage, Navigator::Transition::none);
        m_host->show();
    }

    void TearDown() override
    {
        m_host.reset();
        test_wait::drain();
        ContactTest::TearDown();
    }

    Navigator &host() { return *m_host; }
    QWidget *firstPage() const { return m_firstPage; }

    template <class Page> Page *push(Page *page, Navigator *on = nullptr)
    {
        (on ? on : m_host.get())->pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        return page;
    }

    static ConfirmDialog *dialogOn(Navigator &navigator)
    {
        for (QWidget *w : navigator.widgets()) {
            if (auto *dialog = qobject_cast<ConfirmDialog *>(w))
                return dialog;
        }
        return nullptr;
    }

    void refuse(const QString &path) { MessageEndpoints::of(dev()).refusePath(path, QStringLiteral("不行")); }

    // Every request has been answered and what its answer started has run.
    static void settle()
    {
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
    }

    int requestCount(const QString &path) const { return int(m_devRequests(path).size()); }

    // The parameters a request carried (the deciphered envelope for enveloped endpoints).
    static Json sent(const DevService::Request &request)
    {
        return request.newData.value_or(request.params());
    }

    // A friend of "me" in the service and in the friend cache.
    void friendOfMe(const QString &uid, const QString &nickname, const Json &relation = Json::object(),
                    const Json &extra = Json::object())
    {
        befriend(QStringLiteral("me"), uid, nickname, relation, extra);
    }

    static QStringList sessionIds()
    {
        QStringList ids;
        for (const SessionEntity &s : SessionVm::instance().sessionList())
            ids << s.idText();
        return ids;
    }

    // Clicks the middle of `region` of `row` of a row list (the page must be on screen).
    static void tapRow(ContactRowList *list, int row, const QString &region)
    {
        const QModelIndex index = list->model()->index(row, 0);
        const RowLayout layout = list->delegate()->layoutInView(list->view(), index);
        const QRect rect = region.isEmpty()
                               ? RowDelegate::optionInView(list->view(), index).rect.adjusted(0, 0, 0, -1)
                               : layout.rect(region);
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, rect.center());
        test_wait::drain();
    }

private:
    QList<DevService::Request> m_devRequests(const QString &path) const
    {
        return const_cast<ContactPagesTest *>(this)->dev().requestsFor(path);
    }

    std::unique_ptr<Navigator> m_host;
    QWidget *m_firstPage = nullptr;
};
