#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QWidget>

#include <QtTest/QTest>

namespace person_typing {

// Types `text` into `field` as a person would: Latin characters key by key, anything else (Chinese, emoji)
// committed by the input method in runs.
inline void type(QWidget *field, const QString &text)
{
    QString run;
    auto commitRun = [&] {
        if (run.isEmpty())
            return;
        QInputMethodEvent commit;
        commit.setCommitString(run);
        QApplication::sendEvent(field, &commit);
        run.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            commitRun();
            QTest::keyClicks(field, QString(c));
        } else {
            run += c;
        }
    }
    commitRun();
}

} // namespace person_typing
