#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the scripts of scripts/l10n the way the build and the tests do: with the build's Python, from the
// source tree.
namespace l10n_script {

inline const QString kSource = QStringLiteral(TELVI_L10N_SOURCE_DIR);

struct Outcome {
    int exitCode = -1; // -1: it did not finish
    QString errors;    // what it wrote to stderr
};

inline Outcome run(const QString &script, const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(TELVI_PYTHON),
            QStringList{kSource + QStringLiteral("/scripts/l10n/") + script} + arguments);
    if (!p.waitForFinished(120000)) {
        p.kill();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace l10n_script
