#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QWidget;

// The state of one dynamics search page: the keyword history of the signed-in user (newest first, at most
// ten), the query's text and the history's edit mode. The history lives in the user's own database
// (SearchHistoryMapper); a database error is written to the debug console and leaves the shown history as
// it was. The trace lines carry keywords, so they go to the debug console only, never to a log file.
class DynamicSearchVm : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHistory = 10;
    // The query holds at most this many characters (a pair of surrogates is one).
    static constexpr int kMaxLength = 15;

    explicit DynamicSearchVm(QObject *parent = nullptr);

    const QStringList &history() const { return m_history; }
    bool editMode() const { return m_editMode; }
    const QString &currentText() const { return m_currentText; }
    int searchKind() const { return m_searchKind; }

    // Keeps the kind, makes sure the table exists, then loads the history.
    QCoro::Task<void> onInit(int articleType);
    void setCurrentText(const QString &text);
    void setEditMode(bool on);

    // Runs a search of `text` as typed (not trimmed): nothing for an empty text; else the keyword goes to
    // the history (not awaited) and the results page of the kind opens over `context` with `scope`. Answers
    // whether a page opened.
    bool search(QWidget *context, const QString &text, const QString &scope);

    // The keyword becomes the newest row; above ten rows the oldest goes; the history is read again.
    QCoro::Task<void> addSearchHistory(QString text);
    QCoro::Task<void> loadSearchHistory();
    QCoro::Task<void> deleteSearchHistory(QString text);
    QCoro::Task<void> clearSearchHistory();

    // `text` cut to kMaxLength characters without splitting a surrogate pair.
    static QString limited(const QString &text);

signals:
    void changed();

private:
    QStringList m_history;
    bool m_editMode = false;
    QString m_currentText;
    int m_searchKind = 1;
};
