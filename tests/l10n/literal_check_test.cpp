// The check that every text a user sees goes through the catalogue: Chinese string literals of app/ outside
// the catalogue fail it, unless an allow-list line says why no user sees them or the file is on the
// backlog, which may only shrink.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/l10n/l10n_script.h"

namespace literal_check_test {

namespace {

using l10n_script::Outcome;

// Without arguments the script chooses its own root and lists, which is how TheAppPasses checks
// the real source tree; Tree::check passes all three to point it at a scratch tree.
Outcome runCheck(const QStringList &arguments)
{
    return l10n_script::run(QStringLiteral("check_literals.py"), arguments);
}

// The ASSERT needs a function returning void, and on failure it leaves only this helper: the test
// is marked as failed, but the caller carries on.
void write(const QString &path, const QByteArray &content)
{
    // QFile::open does not create missing folders, so app/views or app/generated must exist before
    // the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A scratch tree with one source file, an allow-list and a backlog.
struct Tree {
    QTemporaryDir dir;
    // All three files are written each time, so a list left out is an empty file and not a missing
    // one. Files put into the tree earlier stay there and are checked along with page.cpp.
    Outcome check(const QByteArray &source, const QByteArray &allow = {}, const QByteArray &backlog = {})
    {
        write(dir.filePath(QStringLiteral("app/views/page.cpp")), source);
        write(dir.filePath(QStringLiteral("allow.tsv")), allow);
        write(dir.filePath(QStringLiteral("backlog.tsv")), backlog);
        return runCheck({QStringLiteral("--root"), dir.path(), QStringLiteral("--allow"),
                         dir.filePath(QStringLiteral("allow.tsv")), QStringLiteral("--backlog"),
                         dir.filePath(QStringLiteral("backlog.tsv"))});
    }
};

} // namespace

TEST(L10nLiteralCheck, TheAppPasses)
{
    const Outcome o = runCheck({});
    EXPECT_EQ(o.exitCode, 0) << o.errors.toStdString();
}

TEST(L10nLiteralCheck, ShownTextsOutsideTheCatalogueFailAndEverythingElsePasses)
{
    struct Case {
        const char *name;
        QByteArray source;
        QByteArray allow;
        QByteArray backlog;
        bool passes;
        const char *fault; // part of the message when it fails
    };
    const QByteArray shown = "auto *l = new QLabel(QStringLiteral(\"选集\"));\n";
    // The backlog count must match exactly: one finding passes with a count of 1, two findings
    // fail it, and one finding against a count of 2 fails too, so the number has to follow each
    // text removed.
    const Case cases[] = {
        {"a shown literal", "int a;\n" + shown, {}, {}, false, "app/views/page.cpp:2: \"选集\""},
        {"a u8 literal", "const char *t = u8\"追剧\";\n", {}, {}, false, "\"追剧\""},
        {"a raw literal", "auto t = QString::fromUtf8(R\"x(分享 \"a\")x\");\n", {}, {}, false, "分享"},
        {"comments only",
         "// 选集\n/* 更多短剧\n 追剧 */ int x = 1'000'000; char c = '\"';\n",
         {},
         {},
         true,
         ""},
        {"no Chinese", "auto s = QStringLiteral(\"›\") + QStringLiteral(\"%1/%2\");\n", {}, {}, true, ""},
        {"allowed with a reason", shown, "app/views/page.cpp\t选集\ta key of the service\n", {}, true, ""},
        {"allowed without a reason", shown, "app/views/page.cpp\t选集\n", {}, false, "allow-list line"},
        {"a stale allow-list line", "int a;\n", "app/views/page.cpp\t选集\ta key\n", {}, false, "is gone"},
        {"on the backlog", shown, {}, "app/views/page.cpp\t1\n", true, ""},
        {"more than the backlog", shown + shown, {}, "app/views/page.cpp\t1\n", false, "more than the 1"},
        {"less than the backlog", shown, {}, "app/views/page.cpp\t2\n", false, "lower its backlog count"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        ASSERT_TRUE(tree.dir.isValid());
        const Outcome o = tree.check(c.source, c.allow, c.backlog);
        // A script that was killed or crashed gives -1, so it cannot pass for a rejected source.
        EXPECT_EQ(o.exitCode, c.passes ? 0 : 1) << o.errors.toStdString();
        if (!c.passes) {
            // Python also exits with 1 on an uncaught exception; only the message shows that the
            // check failed for the reason this row is about.
            EXPECT_TRUE(o.errors.contains(QString::fromUtf8(c.fault))) << o.errors.toStdString();
        }
    }
}

TEST(L10nLiteralCheck, GeneratedCodeIsNotLookedAt)
{
    Tree tree;
    ASSERT_TRUE(tree.dir.isValid());
    // This must be in place before check runs the script. The page.cpp added there holds no
    // Chinese, so an exit code of 0 means the literal here was skipped.
    write(tree.dir.filePath(QStringLiteral("app/generated/s.cpp")), "auto t = u\"选集\";\n");
    const Outcome o = tree.check("int a;\n");
    EXPECT_EQ(o.exitCode, 0) << o.errors.toStdString();
}

} // namespace literal_check_test
