/*
 * Turns Qt's file dialogs into awaitable calls. Each public method builds and configures a dialog,
 * then hands it to run(), which shows it, waits for its finished signal and returns the chosen
 * paths; an empty list stands for a cancelled dialog.
 */
#include "plugins/file_selection_plugin.h"

#include "engine/plugin_registrar.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

void FileSelectionPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<FileSelectionService>(std::make_shared<FileSelectionPlugin>());
}

// Takes over the dialog: the caller must not use it afterwards, since it is deleted here once the
// choice has been read.
QCoro::Task<QStringList> FileSelectionPlugin::run(QFileDialog *dialog)
{
    // The parent window owns the dialog and may delete it during the wait.
    QPointer<QFileDialog> guard(dialog);
    // The dialog must outlive its closing, or the selection could not be read.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Window modality needs a parent to block; with no active window the dialog blocks the whole
    // application instead.
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    // The awaiter is named first: g++ 12 may destroy a temporary inside a co_await expression twice.
    auto closed = qCoro(dialog, &QDialog::finished);
    const int result = co_await std::move(closed);
    QStringList chosen;
    if (guard && result == QDialog::Accepted)
        chosen = guard->selectedFiles();
    if (guard)
        guard->deleteLater();
    co_return chosen;
}

QCoro::Task<QStringList> FileSelectionPlugin::openFiles(const OpenRequest &request)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), request.title, request.initialDirectory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    co_return co_await run(dialog);
}

// The request is a reference, so it is read completely before the first wait, after which the
// caller's object may be gone.
QCoro::Task<std::optional<QString>> FileSelectionPlugin::saveFile(const SaveRequest &request)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), request.title, request.initialDirectory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet, which the existing-file modes would refuse.
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    const QStringList chosen = co_await run(dialog);
    // Cancelling yields no value rather than an empty path.
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> FileSelectionPlugin::selectDirectory(const QString &title)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    const QStringList chosen = co_await run(dialog);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
