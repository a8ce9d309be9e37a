// The build-time check of the catalogue data: the committed data pass, and data that break a
// rule make the generator fail with a message naming the fault.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/l10n/l10n_script.h"

namespace catalogue_check_test {

namespace {

using l10n_script::kSource;
using l10n_script::Outcome;

// Runs the generator script on the given data folder and returns its exit code and error text. The
// output path lies in the system's temporary folder, away from the source tree.
Outcome runCheck(const QString &dataDir)
{
    return l10n_script::run(QStringLiteral("gen_catalogues.py"),
                            {QStringLiteral("--check-only"), QStringLiteral("--data"), dataDir,
                             QStringLiteral("--out"), QDir::tempPath() + QStringLiteral("/l10n_out")});
}

// A copy of the committed data with one file edited by `edit` (whole text in, text out).
QString alteredCopy(const QTemporaryDir &dir, const QString &file,
                    const std::function<QString(QString)> &edit)
{
    const QString src = kSource + QStringLiteral("/app/generated/l10n/data");
    // The whole set of tables is copied, since the check compares files with each other; only the
    // named one passes through the edit. A name that matches no file would leave the copy
    // unchanged.
    for (const QString &name : QDir(src).entryList({QStringLiteral("*.tsv")}, QDir::Files)) {
        QFile in(src + u'/' + name);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QString content = QString::fromUtf8(in.readAll());
        if (name == file) {
            content = edit(content);
        }
        // The file is closed at the end of each turn, so its content is written out before the
        // script reads the folder.
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content.toUtf8());
    }
    return dir.path();
}

// Swaps the whole line of a key. The search includes the newline before and the tab after, so
// "cancel" does not match a longer key that starts with it. The line must therefore not be the
// first of the file, and it must end in a newline, which is kept: in "x\nk\tv\ny" the line of k
// runs from 2 to 5, giving "x\n" + newLine + "\ny".
QString replaceLine(QString content, const QString &key, const QString &newLine)
{
    const qsizetype at = content.indexOf(u'\n' + key + u'\t');
    EXPECT_GE(at, 0) << key.toStdString();
    const qsizetype end = content.indexOf(u'\n', at + 1);
    return content.left(at + 1) + newLine + content.mid(end);
}

} // namespace

TEST(L10nCatalogueCheck, CommittedDataPass)
{
    const Outcome o = runCheck(kSource + QStringLiteral("/app/generated/l10n/data"));
    EXPECT_EQ(o.exitCode, 0) << o.errors.toStdString();
}

TEST(L10nCatalogueCheck, BrokenDataFailTheBuild)
{
    struct Case {
        const char *name;
        QString file;
        std::function<QString(QString)> edit;
        const char *message;
    };
    const QString tab = QStringLiteral("\t");
    // Each row breaks one rule. "# removed" takes a row out without leaving an empty line.
    // Messages with counts depend on the size of the committed data: English has 1559 keys, so one
    // extra gives "1560 keys", and these numbers must follow when keys are added.
    const Case cases[] = {
        {"placeholder differs between locales", QStringLiteral("zh_TW.tsv"),
         [&](QString c) {
             return replaceLine(c, QStringLiteral("live_people"), QStringLiteral("live_people\t{2}人"));
         },
         "placeholders of live_people differ"},
        {"placeholder added to a fixed text", QStringLiteral("en.tsv"),
         [&](QString c) {
             return replaceLine(c, QStringLiteral("cancel"), QStringLiteral("cancel\tCancel {1}"));
         },
         "placeholders of cancel differ"},
        {"key missing from zh_TW", QStringLiteral("zh_TW.tsv"),
         [&](QString c) { return replaceLine(c, QStringLiteral("set_name"), QStringLiteral("# removed")); },
         "zh_TW lacks ['set_name']"},
        {"zh gains the key it must lack", QStringLiteral("zh.tsv"),
         [&](QString c) { return c + QStringLiteral("my_info_account\t账号\n"); }, "zh lacks []"},
        {"an extra key in every catalogue makes one too many", QStringLiteral("en.tsv"),
         [&](QString c) { return c + QStringLiteral("zz_extra\tx\n"); }, "1560 keys"},
        {"upper-case key", QStringLiteral("en.tsv"),
         [&](QString c) {
             return replaceLine(c, QStringLiteral("set_zh_tw"), QStringLiteral("set_zh_TW\t繁体中文"));
         },
         "bad key 'set_zh_TW'"},
        {"accessor removed", QStringLiteral("accessors.tsv"),
         [&](QString c) { return replaceLine(c, QStringLiteral("cancel"), QStringLiteral("# removed")); },
         "1285 accessors"},
        {"accessor loses its argument", QStringLiteral("accessors.tsv"),
         [&](QString c) {
             // The tab stays and the column after it becomes empty.
             return replaceLine(c, QStringLiteral("live_people"), QStringLiteral("live_people\t"));
         },
         "89 accessors take arguments"},
        {"bad escape", QStringLiteral("zh.tsv"),
         [&](QString c) {
             // The doubled backslash is C++ escaping; the file receives a single backslash
             // followed by q.
             return replaceLine(c, QStringLiteral("cancel"), QStringLiteral("cancel\t取消\\q"));
         },
         "unknown escape"},
    };
    for (const Case &c : cases) {
        // A fresh folder for each row keeps the edits from piling up, and it must outlive the
        // script run.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Outcome o = runCheck(alteredCopy(dir, c.file, c.edit));
        EXPECT_EQ(o.exitCode, 1) << c.name;
        // The text is checked besides the code, because an uncaught Python exception also exits
        // with 1.
        EXPECT_TRUE(o.errors.contains(QString::fromUtf8(c.message)))
            << c.name << ": " << o.errors.toStdString();
    }
}

} // namespace catalogue_check_test
