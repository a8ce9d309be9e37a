#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The one way to a person's dynamics page: whoever shows a person in the posts area opens it through here.
class OtherDynamicsPeopleInfoRouter {
public:
    // Loads the person's counters quietly (no overlay, no toast) and opens the page with them; nothing
    // opens when the service refuses or the counters do not read. Completes once the attempt is over, not
    // when the page closes. Makes no login test.
    static QCoro::Task<void> goToInfo(QWidget *context, QString userId);
};
