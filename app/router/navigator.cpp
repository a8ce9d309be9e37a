/*
 * Shows a stack of pages, dialogs and bottom sheets as child widgets and reports a result when an
 * entry leaves. Entries come in through addEntry and, while the navigator lives, leave through
 * removeEntryAt, whichever public method was called. The order of m_entries, bottom to top, is the
 * truth; updateVisibility and focusTop bring the widgets and the focus in line with it. Entries
 * pushed over a keyed page carry its key as ownerKey, so setPages can move or remove them together
 * with that page. Static helpers find the navigator from a context widget or through the shared
 * root pointer.
 */
#include "app/router/navigator.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/process_state.h"

namespace {

constexpr int kDefaultTransitionMs = 300;

// A QPointer, so it turns null by itself should the root be destroyed.
QPointer<Navigator> g_root;
// Shared by all navigators; dialogs and sheets use half of it, and zero turns the animations off.
int g_transitionMs = kDefaultTransitionMs;

PROCESS_STATE_RESET("Navigator", [] {
    g_root = nullptr;
    g_transitionMs = kDefaultTransitionMs;
});

constexpr int kDialogMargin = 40;
// The permission is stored as a dynamic property on the widget itself, so it can be set before the
// widget is on a stack.
constexpr const char *kUserPopProperty = "navigatorUserPopAllowed";

// The dimmed area behind a dialog or bottom sheet; it lays its one child out and reports taps
// outside of it.
class ModalBarrier : public QWidget {
public:
    ModalBarrier(QWidget *child, Navigator::EntryKind kind, QColor color, QWidget *parent,
                 bool leftEdge = false)
        : QWidget(parent), m_child(child), m_kind(kind), m_color(color), m_leftEdge(leftEdge)
    {
        setObjectName(kind == Navigator::EntryKind::bottomSheet ? QStringLiteral("bottomSheetBarrier")
                                                                : QStringLiteral("dialogBarrier"));
        // Only paintEvent's fill is drawn, so a translucent colour lets the page underneath show
        // through.
        setAttribute(Qt::WA_NoSystemBackground);
        // Reparenting makes the barrier the owner: deleting the barrier deletes the dialog too. It
        // also hides the child, hence the show call that follows.
        child->setParent(this);
        child->show();
    }

    // Called for a press outside the child; the handler decides whether that closes anything.
    std::function<void()> onBarrierTap;

    void layoutChild()
    {
        if (!m_child)
            return;
        // A fixed or minimum size set on the child wins over what its layout asks for: Qt keeps those
        // bounds whatever geometry is given, so the box is worked out from them, not clamped later.
        const QSize hint = m_child->sizeHint()
                               .expandedTo(m_child->minimumSizeHint())
                               .expandedTo(m_child->minimumSize())
                               .boundedTo(m_child->maximumSize());
        if (m_kind == Navigator::EntryKind::bottomSheet) {
            // A sheet spans the full width at the bottom and takes at most nine tenths of the
            // height. In a barrier 600 high, a hint of 700 gives 540, and a missing hint gives
            // 300.
            const int h = std::min(hint.height() > 0 ? hint.height() : height() / 2, height() * 9 / 10);
            m_child->setGeometry(0, height() - h, width(), h);
        } else if (m_leftEdge) {
            // A left-edge panel takes the full height and its hinted width, up to the width of the
            // barrier.
            m_child->setGeometry(0, 0, std::clamp(hint.width(), 1, std::max(1, width())), height());
        } else {
            // With a width of 500 and a hint of 600 the box is 420 wide and starts at 40. The
            // inner max keeps the upper bound at 1 or more in a tiny barrier, since std::clamp
            // needs its bounds in order.
            const int w = std::clamp(hint.width(), 1, std::max(1, width() - 2 * kDialogMargin));
            const int h = std::clamp(hint.height(), 1, std::max(1, height() - 2 * kDialogMargin));
            m_child->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }
    void resizeEvent(QResizeEvent *) override { layoutChild(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press the child does not handle travels up to this parent, so presses inside its box
        // are sorted out here and do not dismiss it.
        if (m_child && m_child->geometry().contains(event->position().toPoint()))
            return;
        event->accept();
        if (onBarrierTap)
            onBarrierTap();
    }

private:
    QPointer<QWidget> m_child;
    Navigator::EntryKind m_kind;
    QColor m_color;
    bool m_leftEdge = false;
};

bool acceptsTabFocus(QWidget *w)
{
    // StrongFocus and WheelFocus contain the TabFocus bit and pass; ClickFocus does not.
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible();
}

} // namespace

// One item of the stack. It only observes its widgets: a page is owned by the navigator, a dialog
// or sheet by its barrier, and the barrier by the navigator.
struct Navigator::Entry {
    QPointer<QWidget> widget;
    QWidget *raw = nullptr; // for matching after the widget is gone
    QPointer<QWidget> host; // the widget itself for pages, its barrier otherwise
    EntryKind kind = EntryKind::page;
    QString key;      // set for keyed pages only
    QString ownerKey; // for pushed entries: the keyed page they were pushed over
    PageResult result;
    // Completes when the host is destroyed: after the closing animation, or at once without one.
    PageResult transitionEnd;
    DialogOptions options;
    // Cut before the entry is dropped, so the later deletion of the widget is not taken for
    // another removal.
    QMetaObject::Connection destroyedConnection;
};

namespace {
bool g_exitRoutineAdded = false;

void resumeQueuedResults()
{
    // Cleared so that a navigator made under a later application object registers the routine
    // again.
    g_exitRoutineAdded = false;
    // Only the queued calls addressed to the application object are delivered; other posted events
    // are left alone.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

// A page result completed while the app goes down (the navigator destroyed with its window) resumes its
// waiters through a call queued on the application object. Without another turn of the event loop those
// coroutines would stay suspended and be left behind at exit, so the queued calls still run from the
// application object's destructor.
void resumeResultsAtExit()
{
    // Without an application object nothing is registered and the flag stays false, so the next
    // navigator tries again.
    if (g_exitRoutineAdded || !QCoreApplication::instance())
        return;
    g_exitRoutineAdded = true;
    qAddPostRoutine(resumeQueuedResults);
}
} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    // The navigator takes no focus by Tab or click; its entries do.
    setFocusPolicy(Qt::NoFocus);
    resumeResultsAtExit();
}

Navigator::~Navigator()
{
    // Done first, so nothing that follows can reach the dying navigator through root().
    if (g_root == this)
        g_root = nullptr;
    // The children go after this body; their destroyed signals must not reach us then.
    auto entries = std::move(m_entries);
    // Whoever asks this navigator while the results below complete finds an empty stack.
    m_entries.clear();
    // Waiters are released from the top down with no value; no removal signals are emitted here.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        QObject::disconnect(it->destroyedConnection);
        it->result.complete(std::nullopt);
    }
}

Navigator *Navigator::maybeOf(QWidget *context)
{
    // The search starts at the context itself, so a nested navigator is found before the one
    // around it.
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    }
    return nullptr;
}

// Falls back to the root when the context is null or lies outside any navigator; the answer is
// null when there is no root either.
Navigator *Navigator::of(QWidget *context)
{
    if (auto *nav = maybeOf(context))
        return nav;
    return g_root.data();
}

Navigator *Navigator::root()
{
    return g_root.data();
}

void Navigator::setRoot(bool isRoot)
{
    m_root = isRoot;
    // The latest call with true decides what root() answers. Giving the role up clears the pointer
    // only if it still points here, so another root is not lost.
    if (isRoot)
        g_root = this;
    else if (g_root == this)
        g_root = nullptr;
}

bool Navigator::isRoot() const
{
    return m_root;
}

int Navigator::transitionDurationMs()
{
    return g_transitionMs;
}

void Navigator::setTransitionDurationMs(int ms)
{
    // Negative durations become zero.
    g_transitionMs = std::max(0, ms);
}

void Navigator::setUserPopAllowed(QWidget *page, bool allowed)
{
    if (page)
        page->setProperty(kUserPopProperty, allowed);
}

// A page that never set the property may be popped by the user; a null page may not. maybePop asks
// this, while pop, popUntil and removeRoute do not.
bool Navigator::userPopAllowed(QWidget *page)
{
    if (!page)
        return false;
    const QVariant v = page->property(kUserPopProperty);
    return !v.isValid() || v.toBool();
}

// ---------------------------------------------------------------- adding

QString Navigator::ownerKeyForNewEntry() const
{
    // The nearest keyed entry from the top is the owner: over keyed "a", keyed "b" and an unkeyed
    // dialog, a new entry gets "b".
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (!it->key.isEmpty())
            return it->key;
    }
    return QString();
}

// The common way onto the stack: parents the widget, wires its destruction, inserts the entry,
// shows it and starts the animation. The returned result completes when the entry leaves; a null
// widget gives one that is already complete.
PageResult Navigator::addEntry(QWidget *widget, EntryKind kind, Transition transition,
                               const DialogOptions &options, int insertAt)
{
    if (!widget)
        return PageResult::completed();

    Entry entry;
    entry.widget = widget;
    entry.raw = widget;
    entry.kind = kind;
    entry.options = options;
    // Worked out before the insertion, from what is on the stack now. replacePage,
    // pushAndRemoveAllPage and setPages overwrite it afterwards.
    entry.ownerKey = ownerKeyForNewEntry();

    if (kind == EntryKind::page) {
        // setParent hides the widget; updateVisibility shows it again further down.
        widget->setParent(this);
        widget->setAutoFillBackground(true);
        entry.host = widget;
    } else {
        auto *barrier = new ModalBarrier(widget, kind, options.barrierColor, this, options.leftEdge);
        // Guarded, because the dialog may be destroyed before its barrier is tapped.
        QPointer<QWidget> target = widget;
        barrier->onBarrierTap = [this, target, dismissible = options.barrierDismissible]() {
            if (dismissible && target)
                removeRoute(target);
        };
        entry.host = barrier;
    }
    // Covers a widget deleted from outside. QPointers to it are already null when destroyed is
    // emitted, so the entry is found by its raw address; for a dialog, the removal also disposes
    // of the barrier left behind.
    entry.destroyedConnection = connect(widget, &QObject::destroyed, this, [this, raw = widget]() {
        const int index = indexOfWidget(raw);
        if (index >= 0)
            removeEntryAt(index, std::nullopt, false);
    });

    // The result and the host are read out here because the entry is moved into the stack below.
    PageResult result = entry.result;
    QWidget *host = entry.host;
    // Connected without the navigator as context, so it still fires when the host goes down as a
    // child of a navigator being destroyed.
    connect(host, &QObject::destroyed,
            [transitionEnd = entry.transitionEnd]() mutable { transitionEnd.complete(std::nullopt); });
    host->setGeometry(rect());
    // An index outside the stack puts the entry on top.
    if (insertAt < 0 || insertAt > int(m_entries.size()))
        m_entries.push_back(std::move(entry));
    else
        m_entries.insert(m_entries.begin() + insertAt, std::move(entry));

    updateVisibility();

    const bool onTop = !m_entries.empty() && m_entries.back().raw == widget;
    // With the default of 300 ms a page takes 300 and a dialog or sheet 150.
    const int duration = kind == EntryKind::page ? g_transitionMs : g_transitionMs / 2;
    // An entry inserted below the top, or added while the navigator is not visible, appears
    // without animation.
    if (onTop && duration > 0 && isVisible() && transition != Transition::none) {
        // Only pages slide; a dialog or sheet asked to slide fades instead.
        if (transition == Transition::slide && kind == EntryKind::page) {
            auto *anim = new QPropertyAnimation(host, "pos", host);
            anim->setDuration(duration);
            anim->setStartValue(QPoint(width(), 0));
            anim->setEndValue(QPoint(0, 0));
            anim->setEasingCurve(QEasingCurve::OutCubic);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            auto *effect = new QGraphicsOpacityEffect(host);
            host->setGraphicsEffect(effect);
            auto *anim = new QPropertyAnimation(effect, "opacity", host);
            anim->setDuration(duration);
            anim->setStartValue(0.0);
            anim->setEndValue(1.0);
            QPointer<QWidget> guardHost = host;
            // The effect is taken off once the page is fully opaque. Until then its presence tells
            // removeEntryAt that the fade is still running.
            connect(anim, &QAbstractAnimation::finished, host, [guardHost]() {
                if (guardHost)
                    guardHost->setGraphicsEffect(nullptr);
            });
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    if (onTop)
        focusTop();
    emit stackChanged();
    return result;
}

PageResult Navigator::pushPage(QWidget *page, Transition transition)
{
    return addEntry(page, EntryKind::page, transition, {});
}

QCoro::Task<std::optional<QVariant>> Navigator::push(QWidget *page, Transition transition)
{
    PageResult result = pushPage(page, transition);
    co_return co_await result;
}

PageResult Navigator::replacePage(QWidget *page, Transition transition)
{
    // A null page leaves the stack as it was.
    if (!page)
        return PageResult::completed();
    if (m_entries.empty())
        return pushPage(page, transition);
    // The new page goes on top, so this index still names the old one after addEntry.
    const int oldIndex = int(m_entries.size()) - 1;
    // Whether the old top was keyed "a" or was pushed over "a", its replacement belongs to "a",
    // and setPages removes it once "a" leaves the list.
    const QString inheritedOwner =
        m_entries.back().key.isEmpty() ? m_entries.back().ownerKey : m_entries.back().key;
    PageResult result = addEntry(page, EntryKind::page, transition, {});
    m_entries.back().ownerKey = inheritedOwner;
    // The old page goes only after the new one is in place, so the stack is not empty in between;
    // its waiter gets no value.
    removeEntryAt(oldIndex, std::nullopt, false);
    return result;
}

QCoro::Task<std::optional<QVariant>> Navigator::replace(QWidget *page, Transition transition)
{
    PageResult result = replacePage(page, transition);
    co_return co_await result;
}

PageResult Navigator::pushAndRemoveAllPage(QWidget *page, Transition transition)
{
    if (!page)
        return PageResult::completed();
    // Added before the others are removed. With three entries below, the new page sits at index 3
    // and the loop runs from 2 down to 0.
    PageResult result = addEntry(page, EntryKind::page, transition, {});
    // Nothing is left for it to belong to.
    m_entries.back().ownerKey.clear();
    // Top first, as popping would report them.
    for (int i = int(m_entries.size()) - 2; i >= 0; --i)
        removeEntryAt(i, std::nullopt, false);
    return result;
}

// ---------------------------------------------------------------- named routes

void Navigator::setRouteFactory(RouteFactory factory)
{
    m_routeFactory = std::move(factory);
}

void Navigator::setUnknownRoutePage(std::function<QWidget *()> build)
{
    m_unknownRoutePage = std::move(build);
}

// Tries the factory, then the unknown-route page, then a plain label, so the caller does get a
// widget to push.
QWidget *Navigator::buildNamed(const QString &name, const std::optional<QVariant> &arguments)
{
    QWidget *page = m_routeFactory ? m_routeFactory(name, arguments) : nullptr;
    if (page)
        return page;
    if (m_unknownRoutePage) {
        if (QWidget *fallback = m_unknownRoutePage())
            return fallback;
    }
    auto *error = new QLabel(tr("No page for %1").arg(name));
    // A route name that contains markup is shown literally.
    error->setTextFormat(Qt::PlainText);
    error->setAlignment(Qt::AlignCenter);
    return error;
}

PageResult Navigator::pushNamedPage(const QString &name, const std::optional<QVariant> &arguments)
{
    return pushPage(buildNamed(name, arguments));
}

QCoro::Task<std::optional<QVariant>> Navigator::pushNamed(const QString &name,
                                                          const std::optional<QVariant> &arguments)
{
    PageResult result = pushNamedPage(name, arguments);
    co_return co_await result;
}

// ---------------------------------------------------------------- keyed pages

QStringList Navigator::pageKeys() const
{
    QStringList keys;
    for (const Entry &e : m_entries) {
        if (!e.key.isEmpty())
            keys << e.key;
    }
    return keys;
}

// Brings the keyed pages in line with the list in three steps: remove what left, build what is
// new, then re-order. A page whose key is already on the stack keeps its widget and state, and its
// build function is not called.
void Navigator::setPages(const QList<KeyedPage> &pages)
{
    QStringList wanted;
    for (const KeyedPage &p : pages)
        wanted << p.key;

    // Keyed pages that left the list go, with everything pushed over them; top first so the
    // reports come in stack order from the top.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        // Removing an entry emits signals, and a handler may shrink the stack further, so the
        // index is checked again.
        if (i >= int(m_entries.size()))
            continue;
        const Entry &e = m_entries[size_t(i)];
        const bool goneKeyed = !e.key.isEmpty() && !wanted.contains(e.key);
        // Entries without an owner, pushed before any keyed page, are kept.
        const bool goneOwner = e.key.isEmpty() && !e.ownerKey.isEmpty() && !wanted.contains(e.ownerKey);
        if (goneKeyed || goneOwner)
            removeEntryAt(i, std::nullopt, false);
    }

    // Read after the removals and before the additions, to tell later whether the top has changed.
    const QString previousTopKey = m_entries.empty() ? QString() : m_entries.back().key;
    const bool hadEntries = !m_entries.empty();
    for (const KeyedPage &p : pages) {
        // This also skips a key that appears twice in the list: the first one is already on the
        // stack by then.
        if (pageKeys().contains(p.key))
            continue;
        QWidget *page = p.build ? p.build() : nullptr;
        // A page that could not be built is left out; the next call with its key tries again.
        if (!page)
            continue;
        // Compares addresses, so it means the last element itself. Only that page may slide in,
        // and only over something that was already there.
        const bool isLast = &p == &pages.back();
        addEntry(page, EntryKind::page, hadEntries && isLast ? Transition::slide : Transition::none, {});
        m_entries.back().key = p.key;
        // addEntry made the page below its owner, but a keyed page belongs to nobody.
        m_entries.back().ownerKey.clear();
    }

    // Re-order: entries pushed before any keyed page, then each keyed page in the owner's
    // order followed by what was pushed over it.
    std::vector<Entry> ordered;
    ordered.reserve(m_entries.size());
    std::vector<bool> taken(m_entries.size(), false);
    // Moves the matching entries over in their present order. The taken mark keeps an entry that
    // was already moved out from being looked at again.
    const auto take = [&](const std::function<bool(const Entry &)> &match) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!taken[i] && match(m_entries[i])) {
                taken[i] = true;
                ordered.push_back(std::move(m_entries[i]));
            }
        }
    };
    // From unkeyed x, keyed "a", a dialog over "a" and keyed "b", the list "b", "a" gives x, "b",
    // "a", dialog.
    take([](const Entry &e) { return e.key.isEmpty() && e.ownerKey.isEmpty(); });
    for (const QString &key : wanted) {
        take([&key](const Entry &e) { return e.key == key; });
        take([&key](const Entry &e) { return e.key.isEmpty() && e.ownerKey == key; });
    }
    m_entries = std::move(ordered);
    updateVisibility();
    // An unkeyed entry has an empty key, so a dialog that stays on top through the call keeps the
    // focus where it is.
    if (!m_entries.empty() && m_entries.back().key != previousTopKey)
        focusTop();
    emit stackChanged();
}

// ---------------------------------------------------------------- dialogs and sheets

PageResult Navigator::showDialogEntry(QWidget *dialog, const DialogOptions &options)
{
    return addEntry(dialog, EntryKind::dialog, Transition::fade, options);
}

PageResult Navigator::showBottomSheetEntry(QWidget *sheet, const DialogOptions &options)
{
    return addEntry(sheet, EntryKind::bottomSheet, Transition::fade, options);
}

QCoro::Task<std::optional<QVariant>> Navigator::showDialog(QWidget *context, QWidget *dialog,
                                                           DialogOptions options)
{
    // The root is used only when asked for and present; otherwise the navigator nearest the
    // context is taken.
    Navigator *nav = options.useRootNavigator && root() ? root() : of(context);
    if (!nav) {
        // The dialog is handed over to this call, so with no navigator to own it, it is deleted
        // here.
        delete dialog;
        co_return std::nullopt;
    }
    PageResult result = nav->showDialogEntry(dialog, options);
    co_return co_await result;
}

QCoro::Task<std::optional<QVariant>> Navigator::showBottomSheet(QWidget *context, QWidget *sheet,
                                                                DialogOptions options)
{
    Navigator *nav = options.useRootNavigator && root() ? root() : of(context);
    if (!nav) {
        // As with showDialog, the sheet is not left without an owner.
        delete sheet;
        co_return std::nullopt;
    }
    PageResult result = nav->showBottomSheetEntry(sheet, options);
    co_return co_await result;
}

// ---------------------------------------------------------------- leaving

bool Navigator::canPop() const
{
    // The bottom entry stays, so pop cannot empty the navigator; removeRoute can.
    return m_entries.size() > 1;
}

// Meant for code, not for the user's back action: it asks neither userPopAllowed nor
// barrierDismissible.
bool Navigator::pop(std::optional<QVariant> result)
{
    if (!canPop())
        return false;
    removeEntryAt(int(m_entries.size()) - 1, std::move(result), true);
    return true;
}

// The user's request to go back, as from Escape, which the top entry may refuse.
bool Navigator::maybePop()
{
    if (!canPop())
        return false;
    const Entry &top = m_entries.back();
    if (top.kind == EntryKind::page) {
        if (!userPopAllowed(top.widget)) {
            // A page's refusal is announced, so that a listener can react; a dialog or sheet
            // refuses silently.
            emit userPopRefused(top.widget);
            return false;
        }
    } else if (!top.options.barrierDismissible || !userPopAllowed(top.widget)) {
        return false;
    }
    return pop();
}

bool Navigator::removeRoute(QWidget *widget, std::optional<QVariant> result)
{
    const int index = indexOfWidget(widget);
    if (index < 0)
        return false;
    // Works at any depth, but only the top entry leaves with an animation.
    removeEntryAt(index, std::move(result), index == int(m_entries.size()) - 1);
    return true;
}

// Only pages are offered to the predicate; dialogs and sheets on the way are removed unasked. If
// nothing matches, the bottom entry remains. Removed entries report no value and leave without
// animation.
void Navigator::popUntil(const std::function<bool(QWidget *page)> &predicate)
{
    while (canPop()) {
        const Entry &top = m_entries.back();
        if (top.kind == EntryKind::page && predicate(top.widget))
            break;
        removeEntryAt(int(m_entries.size()) - 1, std::nullopt, false);
    }
}

void Navigator::removeEntryAt(int index, std::optional<QVariant> result, bool animate)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    // Taken off the stack before any signal or result goes out, so handlers already see the stack
    // without it.
    Entry entry = std::move(m_entries[size_t(index)]);
    m_entries.erase(m_entries.begin() + index);
    QObject::disconnect(entry.destroyedConnection);

    updateVisibility();
    // After the erase, index equals the new size only if the top was removed: from three entries,
    // removing index 2 leaves size 2 and moves the focus, removing index 1 does not.
    if (!m_entries.empty() && index == int(m_entries.size()))
        focusTop();

    // Emitted while the widget still exists; if the widget was destroyed from outside, there is
    // nothing to report.
    if (entry.widget)
        emit pageRemoved(entry.key, entry.widget);
    // The result completes before the closing animation has run; transitionEnd marks the end of
    // that.
    entry.result.complete(std::move(result));

    // Read only now, because a handler of the signal above may have deleted the host.
    QWidget *host = entry.host;
    if (host) {
        const int duration = entry.kind == EntryKind::page ? g_transitionMs : g_transitionMs / 2;
        if (animate && duration > 0 && isVisible() && host->isVisible()) {
            // updateVisibility has just raised the remaining entries, so the leaving one is put
            // back over them; mouse events pass through it to what lies beneath.
            host->raise();
            host->setAttribute(Qt::WA_TransparentForMouseEvents);
            QPropertyAnimation *anim = nullptr;
            // A page still fading in carries an effect and therefore fades out; otherwise a page
            // slides out.
            if (entry.kind == EntryKind::page && host->graphicsEffect() == nullptr) {
                anim = new QPropertyAnimation(host, "pos", host);
                // Starts from the present position, so a page popped while sliding in turns back
                // from where it is.
                anim->setStartValue(host->pos());
                anim->setEndValue(QPoint(width(), 0));
                anim->setEasingCurve(QEasingCurve::InCubic);
            } else {
                auto *effect = new QGraphicsOpacityEffect(host);
                host->setGraphicsEffect(effect);
                anim = new QPropertyAnimation(effect, "opacity", host);
                anim->setStartValue(1.0);
                anim->setEndValue(0.0);
            }
            anim->setDuration(duration);
            // Deleting the host deletes the widget with it and completes transitionEnd.
            connect(anim, &QAbstractAnimation::finished, host, &QObject::deleteLater);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            host->hide();
            // Deferred, because the removal may have been called from one of the widget's own
            // handlers.
            host->deleteLater();
        }
    }
    emit stackChanged();
}

// ---------------------------------------------------------------- introspection

int Navigator::indexOfWidget(QWidget *widget) const
{
    for (int i = 0; i < int(m_entries.size()); ++i) {
        // Compares stored addresses and does not touch the widget, so it works during its
        // destruction too.
        if (m_entries[size_t(i)].raw == widget)
            return i;
    }
    return -1;
}

int Navigator::depth() const
{
    return int(m_entries.size());
}

QWidget *Navigator::topWidget() const
{
    return m_entries.empty() ? nullptr : m_entries.back().widget.data();
}

QWidget *Navigator::topPage() const
{
    // Dialogs and sheets above the page are passed over, unlike in topWidget.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->kind == EntryKind::page)
            return it->widget.data();
    }
    return nullptr;
}

QList<QWidget *> Navigator::widgets() const
{
    QList<QWidget *> list;
    for (const Entry &e : m_entries)
        list << e.widget.data();
    return list;
}

Navigator::EntryKind Navigator::kindOf(QWidget *widget) const
{
    const int index = indexOfWidget(widget);
    // A widget that is not on the stack also answers page, so this does not tell whether it is
    // there.
    return index < 0 ? EntryKind::page : m_entries[size_t(index)].kind;
}

// The widget may be an entry or anything inside one. With page A, dialog D and page B on the
// stack, A gives false, while D and a button in B give true; a widget found nowhere gives false.
bool Navigator::hasPageBelow(const QWidget *widget) const
{
    bool pageBelow = false;
    for (const Entry &entry : m_entries) {
        QWidget *shown = entry.widget.data();
        if (!shown)
            continue;
        if (shown == widget || shown->isAncestorOf(widget))
            return pageBelow;
        if (entry.kind == EntryKind::page)
            pageBelow = true;
    }
    return false;
}

QWidget *Navigator::hostOf(QWidget *widget) const
{
    const int index = indexOfWidget(widget);
    return index < 0 ? nullptr : m_entries[size_t(index)].host.data();
}

// Ask before popping: once the entry is off the stack, the answer is an already completed result
// even though the animation still runs.
PageResult Navigator::transitionEndOf(QWidget *widget) const
{
    const int index = indexOfWidget(widget);
    if (index < 0 || !m_entries[size_t(index)].host)
        return PageResult::completed();
    return m_entries[size_t(index)].transitionEnd;
}

// ---------------------------------------------------------------- layout, focus, keys

void Navigator::updateVisibility()
{
    // Everything from the top page upwards is shown; pages below it are hidden but kept, so
    // they keep their state and take no focus.
    int firstShown = 0;
    // With page A, a dialog, page B and a sheet, the index is 2: B and the sheet show, A and its
    // dialog hide. Without any page it stays 0 and everything shows.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (m_entries[size_t(i)].kind == EntryKind::page) {
            firstShown = i;
            break;
        }
    }
    for (int i = 0; i < int(m_entries.size()); ++i) {
        Entry &e = m_entries[size_t(i)];
        if (!e.host)
            continue;
        if (i >= firstShown) {
            // Only the size is renewed; keeping the position leaves a running slide undisturbed.
            e.host->setGeometry(QRect(e.host->pos(), size()));
            e.host->show();
            // Raising in stack order from the bottom makes the widgets overlap in that same order.
            e.host->raise();
        } else {
            e.host->hide();
        }
    }
}

void Navigator::layoutEntry(Entry &entry)
{
    if (entry.host)
        entry.host->setGeometry(rect());
}

void Navigator::resizeEvent(QResizeEvent *)
{
    // Hidden entries are resized as well, so they fit when they come back; a barrier lays its
    // child out again from its own resize event.
    for (Entry &e : m_entries)
        layoutEntry(e);
}

void Navigator::focusTop()
{
    if (m_entries.empty())
        return;
    QWidget *top = m_entries.back().widget;
    if (!top || !top->isVisible())
        return;
    // Focus goes to the new top only when it belongs to this navigator already or nowhere; a
    // nested pane must not pull focus from the rest of the window.
    QWidget *current = QApplication::focusWidget();
    // In a window that is not active the check does not hold focus back, since Qt then only
    // remembers the widget for when the window is activated.
    if (current && !isAncestorOf(current) && current != this && window()->isActiveWindow())
        return;
    if (top->focusPolicy() != Qt::NoFocus) {
        top->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus chain is a ring through the whole window, so the walk ends on returning to the top
    // widget, and widgets outside it are skipped.
    for (QWidget *w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (top->isAncestorOf(w) && acceptsTabFocus(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Nothing inside takes focus, so the widget itself does; setFocus ignores the focus policy,
    // and Escape can then travel up to this navigator.
    top->setFocus(Qt::OtherFocusReason);
}

bool Navigator::focusNextPrevChild(bool next)
{
    // Tab cycles within the top entry and never leaves the navigator.
    if (m_entries.empty() || !m_entries.back().host)
        return QWidget::focusNextPrevChild(next);
    QWidget *scope = m_entries.back().host;
    QWidget *start = QApplication::focusWidget();
    // With the focus outside the top entry, the walk begins at its host.
    if (!start || !scope->isAncestorOf(start))
        start = scope;
    QWidget *w = start;
    // The bound ends the walk if the chain does not lead back to the start.
    for (int guard = 0; guard < 10000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            break;
        if (scope->isAncestorOf(w) && acceptsTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Reported as handled even if no other widget takes focus, so Qt does not pass Tab on to the
    // surrounding widgets.
    return true;
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    // Only a plain Escape counts; with a modifier held it is treated like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        maybePop();
        // A nested navigator keeps Escape to itself even when it has nothing to pop, so the
        // page holding it is not closed behind the user's back.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}
