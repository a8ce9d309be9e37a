/*
 * Test support for a paged list: numbered records, a model and delegate over them, a hand-answered
 * page loader, a log of model check messages, and synthetic input. A load started on the model
 * calls the scripted loader, whose coroutine parks until the test supplies an answer. That answer
 * runs the waiting coroutine before it returns, and the input helpers deliver events
 * synchronously, so tests can check results on the next line. The loader must outlive the calls
 * made through its function, and only one message log may exist at a time.
 */
#pragma once

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QWheelEvent>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/components/list/list_page.h"
#include "app/components/list/paged_record_model.h"
#include "app/components/list/row_delegate.h"

namespace listkit_test {

struct Person {
    int id = 0;
    QString name;
    QString note;
};

// Ids and names carry the same number: people(20, 2) gives p20 and p21. The count must not be
// negative, because it is cast to size_t for the reserve.
inline std::vector<Person> people(int first, int count, const QString &tag = QStringLiteral("p"))
{
    std::vector<Person> out;
    out.reserve(size_t(count));
    for (int i = first; i < first + count; ++i)
        out.push_back(Person{i, QStringLiteral("%1%2").arg(tag).arg(i), QStringLiteral("note %1").arg(i)});
    return out;
}

class PersonModel : public PagedRecordModel<Person> {
public:
    using PagedRecordModel<Person>::PagedRecordModel;

protected:
    QVariant recordData(const Person &person, int role) const override
    {
        if (role == Qt::DisplayRole)
            return person.name;
        if (role == Qt::ToolTipRole)
            return person.note;
        return {};
    }
};

// avatar | name over note | accept button. Optionally rows of three heights, by id.
class PersonDelegate : public RowDelegate {
public:
    static constexpr int avatarSize = 40;
    static constexpr int buttonWidth = 60;

    explicit PersonDelegate(bool varyingHeights = false, QObject *parent = nullptr)
        : RowDelegate(parent), m_varying(varyingHeights)
    {
    }

    // Ids 0, 1 and 2 give 40, 60 and 80, then the pattern repeats, so id 4 gives 60. A negative id
    // would give a negative remainder and a height below 40.
    static int heightFor(int id) { return 40 + (id % 3) * 20; }

    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_varying)
            return RowDelegate::rowHeight(option, index);
        // The height follows the record's id, not its row, so it stays the same when rows are
        // inserted above.
        const Person *person = PersonModel::recordAt(index);
        return person ? heightFor(person->id) : uniformRowHeight();
    }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        RowLayout layout;
        const Person *person = PersonModel::recordAt(index);
        if (!person)
            return layout;
        const QRect r = option.rect;
        const int middle = r.top() + r.height() / 2;
        layout.add(QStringLiteral("avatar"),
                   QRect(r.left() + 8, middle - avatarSize / 2, avatarSize, avatarSize));
        const int textLeft = r.left() + 8 + avatarSize + 8;
        // QRect::right() is left + width - 1. In a 360 wide row at x 0 the text starts at 56 and
        // is 359 - 60 - 8 - 56 = 235 wide, ending at 290; the button starts at 295.
        const int textWidth = r.right() - buttonWidth - 8 - textLeft;
        layout.add(QStringLiteral("name"), QRect(textLeft, r.top() + 4, textWidth, r.height() / 2 - 4),
                   person->name);
        layout.add(QStringLiteral("note"), QRect(textLeft, middle, textWidth, r.height() / 2 - 4),
                   person->note);
        layout.add(QStringLiteral("button:accept"),
                   QRect(r.right() - buttonWidth - 4, middle - 14, buttonWidth, 28), QStringLiteral("接受"));
        return layout;
    }

private:
    bool m_varying;
};

// A page loader whose calls wait until the test answers them; answering resumes the model at once.
class ScriptedLoader {
public:
    // Shared between m_calls and the suspended coroutine, so a call stays at its address when the
    // vector grows.
    struct Call {
        int page = 0;
        int pageSize = 0;
        std::coroutine_handle<> waiter;
        std::optional<ListPage<Person>> answer;
    };

    ~ScriptedLoader()
    {
        // Nothing stays suspended past the test.
        for (size_t i = 0; i < m_calls.size(); ++i) {
            // Answering may make the model ask for another page at once. Going by index and
            // reading the size each time keeps the loop valid and answers such added calls too.
            if (!m_calls[i]->answer)
                answer(int(i), ListPage<Person>::failed(0, QStringLiteral("test over")));
        }
    }

    PersonModel::Loader loader()
    {
        return [this](int page, int pageSize) { return call(page, pageSize); };
    }

    int callCount() const { return int(m_calls.size()); }
    const Call &callAt(int i) const { return *m_calls.at(size_t(i)); }
    bool isPending(int i) const { return !m_calls.at(size_t(i))->answer.has_value(); }

    void answer(int i, ListPage<Person> page)
    {
        // A copy of the pointer, not a reference into the vector: the resume below can lead to a
        // new call, whose push_back may move the elements.
        auto call = m_calls.at(size_t(i));
        call->answer = std::move(page);
        // The answer is already stored, since the coroutine reads it as soon as it runs. Clearing
        // the handle first means a second answer to the same call resumes nothing.
        if (call->waiter)
            std::exchange(call->waiter, {}).resume();
    }
    // Answers the latest call with `count` records numbered from (page - 1) * pageSize.
    void answerLatest(int count, const QString &tag = QStringLiteral("p"))
    {
        // Needs at least one call and pages counted from 1: page 2 of size 20 starts at record 20.
        // A count below the page size makes a short page.
        const Call &latest = callAt(callCount() - 1);
        answer(callCount() - 1,
               ListPage<Person>::of(people((latest.page - 1) * latest.pageSize, count, tag)));
    }

private:
    struct Wait {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->answer.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
        void await_resume() const noexcept {}
    };

    QCoro::Task<ListPage<Person>> call(int page, int pageSize)
    {
        auto call = std::make_shared<Call>();
        call->page = page;
        call->pageSize = pageSize;
        m_calls.push_back(call);
        // Named before co_await: docs/coroutines.md.
        Wait wait{call};
        co_await wait;
        // The page is moved out, but the optional stays engaged, so isPending() remains false.
        co_return std::move(*call->answer);
    }

    std::vector<std::shared_ptr<Call>> m_calls;
};

// Collects what QAbstractItemModelTester reports (its messages go to the "qt.modeltest" category).
class ModelTesterLog {
public:
    ModelTesterLog()
    {
        // The handler is a plain function and finds the list through this static pointer, which is
        // set before the handler is installed and cleared after it is removed.
        s_messages = &m_messages;
        m_previous = qInstallMessageHandler(&ModelTesterLog::handle);
    }
    ~ModelTesterLog()
    {
        qInstallMessageHandler(m_previous);
        s_messages = nullptr;
    }
    const QStringList &messages() const { return m_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The category may be null, so it is tested before the comparison. Messages of other
        // categories are dropped, not passed to the previous handler.
        if (s_messages && context.category && QByteArray(context.category) == "qt.modeltest" &&
            type >= QtWarningMsg)
            s_messages->append(message);
    }

    static inline QStringList *s_messages = nullptr;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

// A wheel or touchpad scroll over the viewport: `angle` in eighths of a degree (120 per notch, positive
// towards the top), `pixels` for a touchpad that reports them.
inline void sendWheel(QWidget *viewport, QPoint angle, QPoint pixels = {},
                      Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                      false);
    QApplication::sendEvent(viewport, &event);
}

inline void sendMouse(QWidget *viewport, QEvent::Type type, QPoint pos, Qt::MouseButtons held)
{
    // A move is caused by no button. The held argument is the state after the event, so a press
    // lists the left button and a release does not.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

inline void click(QWidget *viewport, QPoint pos)
{
    sendMouse(viewport, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// Whether `image` has a pixel of exactly `color`.
inline bool hasColor(const QImage &image, const QColor &color)
{
    // Non-premultiplied 32-bit pixels compare directly with QColor::rgba(). The match is exact, so
    // a blended edge pixel does not count.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb wanted = color.rgba();
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (line[x] == wanted)
                return true;
        }
    }
    return false;
}

} // namespace listkit_test
