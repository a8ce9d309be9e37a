#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/router/page_result.h"

// How a dialog or bottom sheet is opened.
struct NavigatorDialogOptions {
    // Opened on the root navigator rather than the nearest one (the toolkit's default).
    bool useRootNavigator = true;
    // A tap on the barrier, or Escape, closes the dialog with no result.
    bool barrierDismissible = true;
    QColor barrierColor = QColor(0, 0, 0, 0x8A);
    // A side panel: the dialog takes its width at the left edge, the full height, instead of the centre.
    bool leftEdge = false;
};

// The app's navigator: a stack of pages (and, above them, modal dialogs and bottom sheets) of
// which only the top opaque page and what lies above it are shown. Every opened entry gives a
// PageResult that completes when it leaves the stack. Navigators nest: the one a widget belongs
// to is found by walking up its parents (Navigator::of).
//
// Pages come in two forms that can be mixed: pushed ones (push/replace/pop), and the keyed
// pages an owner declares with setPages — those keep their widget (and so their state) for as
// long as their key stays in the list. Pushed entries belong to the keyed page below them and
// leave with it.
class Navigator : public QWidget {
    Q_OBJECT
public:
    enum class Transition { slide, fade, none };
    enum class EntryKind { page, dialog, bottomSheet };

    // Builds the page for a route name, or nullptr when the name yields no page.
    using RouteFactory =
        std::function<QWidget *(const QString &name, const std::optional<QVariant> &arguments)>;

    struct KeyedPage {
        QString key;
        // Called only when the key is new to the navigator.
        std::function<QWidget *()> build;
    };

    using DialogOptions = NavigatorDialogOptions;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator `context` lies in (itself when it is one), else the root navigator; nullptr
    // when there is neither.
    static Navigator *of(QWidget *context);
    // The nearest navigator at or above `context`, without falling back to the root.
    static Navigator *maybeOf(QWidget *context);
    // The app's root navigator while one is mounted.
    static Navigator *root();
    void setRoot(bool isRoot);
    bool isRoot() const;

    // Transition timing; tests shorten it (0 = no animation).
    static int transitionDurationMs();
    static void setTransitionDurationMs(int ms);

    // --- pushed entries
    PageResult pushPage(QWidget *page, Transition transition = Transition::slide);
    QCoro::Task<std::optional<QVariant>> push(QWidget *page, Transition transition = Transition::slide);
    // The current top page leaves with an empty result; the new page's result is returned.
    PageResult replacePage(QWidget *page, Transition transition = Transition::slide);
    QCoro::Task<std::optional<QVariant>> replace(QWidget *page, Transition transition = Transition::slide);
    // Pushes `page` and removes every entry below it (pages, dialogs and sheets), which complete empty:
    // the page is then alone on the stack.
    PageResult pushAndRemoveAllPage(QWidget *page, Transition transition = Transition::slide);

    // --- named routes
    void setRouteFactory(RouteFactory factory);
    // The page shown when the factory gives none.
    void setUnknownRoutePage(std::function<QWidget *()> build);
    PageResult pushNamedPage(const QString &name, const std::optional<QVariant> &arguments = std::nullopt);
    QCoro::Task<std::optional<QVariant>> pushNamed(const QString &name,
                                                   const std::optional<QVariant> &arguments = std::nullopt);

    // --- declarative keyed pages (the owner's list, bottom to top)
    void setPages(const QList<KeyedPage> &pages);
    QStringList pageKeys() const;

    // --- dialogs and bottom sheets, above the pages of the chosen navigator
    PageResult showDialogEntry(QWidget *dialog, const DialogOptions &options = {});
    PageResult showBottomSheetEntry(QWidget *sheet, const DialogOptions &options = {});
    // On the nearest navigator of `context` (or the root, by options.useRootNavigator); an empty
    // result at once when there is no navigator to show it on.
    static QCoro::Task<std::optional<QVariant>> showDialog(QWidget *context, QWidget *dialog,
                                                           DialogOptions options = {});
    static QCoro::Task<std::optional<QVariant>> showBottomSheet(QWidget *context, QWidget *sheet,
                                                                DialogOptions options = {});

    // --- leaving
    // Whether pop() would remove something (the last page is never popped).
    bool canPop() const;
    // Removes the top entry, completing it with `result`. False when nothing can be popped.
    bool pop(std::optional<QVariant> result = std::nullopt);
    // The same for callers that reach the navigator through Qt's meta-object system (tools driving the UI).
    Q_INVOKABLE bool popWithResult(const QVariant &result) { return pop(result); }
    // The user's back action (Escape): pops the top entry if it allows that.
    bool maybePop();
    // Removes the entry holding `widget` wherever it is, completing it with `result`.
    bool removeRoute(QWidget *widget, std::optional<QVariant> result = std::nullopt);
    // Pops until `predicate` holds for the top page (or only one page is left).
    void popUntil(const std::function<bool(QWidget *page)> &predicate);

    // Whether the user's back action may close `page` (pages allow it by default).
    static void setUserPopAllowed(QWidget *page, bool allowed);
    static bool userPopAllowed(QWidget *page);

    // Stack introspection, bottom to top.
    int depth() const;
    QWidget *topWidget() const;
    QWidget *topPage() const;
    QList<QWidget *> widgets() const;
    EntryKind kindOf(QWidget *widget) const;
    // Whether `widget` lies in an entry of this stack that has a page entry below it: somewhere to go back
    // to. Entries above it (a dialog or toast over it) do not count; a widget in no entry has none.
    bool hasPageBelow(const QWidget *widget) const;
    // The widget an entry is shown in (dialogs and sheets sit in a barrier widget).
    QWidget *hostOf(QWidget *widget) const;
    // Completes once the entry holding `widget` has left the stack and its closing transition has ended
    // (its host is gone); complete at once for a widget in no entry. Ask while the entry is on the stack:
    // the entry's result completes when it leaves, this one when the page is off the screen too.
    PageResult transitionEndOf(QWidget *widget) const;

signals:
    // An entry left the stack (popped, replaced, removed from the keyed list, or the navigator
    // went away). `key` is the keyed page's key, empty for pushed entries. Emitted before the
    // widget is deleted.
    void pageRemoved(const QString &key, QWidget *widget);
    void stackChanged();
    // The user's back action reached a page that does not allow it (setUserPopAllowed): the page may
    // do its own leaving.
    void userPopRefused(QWidget *page);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry;

    PageResult addEntry(QWidget *widget, EntryKind kind, Transition transition, const DialogOptions &options,
                        int insertAt = -1);
    void removeEntryAt(int index, std::optional<QVariant> result, bool animate);
    void layoutEntry(Entry &entry);
    void updateVisibility();
    void focusTop();
    QString ownerKeyForNewEntry() const;
    int indexOfWidget(QWidget *widget) const;
    QWidget *buildNamed(const QString &name, const std::optional<QVariant> &arguments);

    std::vector<Entry> m_entries;
    RouteFactory m_routeFactory;
    std::function<QWidget *()> m_unknownRoutePage;
    bool m_root = false;
};
