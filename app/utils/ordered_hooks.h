#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include "engine/process_state.h"

// An ordered list of named callbacks through which the foundation calls feature code it must not include
// (the clear steps of a forced log-out, the reloads when the IM link comes up, ...). The app root installs
// the callbacks once at start-up, in the order the behaviour requires, in app/app_wiring.cpp; the list keeps
// that order. Each list is process-wide state: it empties itself when the test harness resets the process.
template <typename Signature> class OrderedHooks;

template <typename R, typename... Args> class OrderedHooks<R(Args...)> {
public:
    using Hook = std::function<R(Args...)>;

    explicit OrderedHooks(const char *name) : m_name(name)
    {
        process_state::registerReset(name, [this] { clear(); });
    }
    OrderedHooks(const OrderedHooks &) = delete;
    OrderedHooks &operator=(const OrderedHooks &) = delete;

    // Appends a hook; a second hook under a name already present replaces it in place (installing twice
    // does not run a step twice).
    void add(const QString &name, Hook hook)
    {
        for (auto &entry : m_entries) {
            if (entry.first == name) {
                entry.second = std::move(hook);
                return;
            }
        }
        m_entries.emplace_back(name, std::move(hook));
    }

    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.empty(); }
    const char *name() const { return m_name; }

    QStringList names() const
    {
        QStringList list;
        for (const auto &entry : m_entries)
            list << entry.first;
        return list;
    }

    // Calls every hook in order and collects the results (for task hooks: the tasks, which the caller
    // awaits or starts). A copy is iterated so a hook may install or clear hooks while running.
    std::vector<R> collect(Args... args) const requires(!std::is_void_v<R>)
    {
        const auto entries = m_entries;
        std::vector<R> results;
        results.reserve(entries.size());
        for (const auto &entry : entries)
            results.push_back(entry.second(args...));
        return results;
    }

    // Calls every hook in order. An exception stops the run and reaches the caller.
    void run(Args... args) const requires std::is_void_v<R>
    {
        const auto entries = m_entries;
        for (const auto &entry : entries)
            entry.second(args...);
    }

private:
    const char *m_name;
    std::vector<std::pair<QString, Hook>> m_entries;
};
