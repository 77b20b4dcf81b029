/*
 * Checks the project's shell scripts in two ways: script() runs one and the tests look at its
 * status and output, while callsOf() reads a script as text and finds the commands in it. The
 * package script is run with --list, and the names it prints are compared with what each kind of
 * build needs. The top-level run.sh and test.sh are only read, never run.
 */
#include "support/toolrun.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

namespace {

const QString Root = QStringLiteral(VARNELLE_SOURCE_DIR);

// Hands the script to bash as an argument, so the file need not be executable.
ToolRun script(const QString& name, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return runTool("bash", QStringList{Root + "/scripts/" + name} + arguments, Root, environment);
}

// The lines of a script that run the given command.
QStringList callsOf(const QString& scriptPath, const QString& command)
{
    // Works on text alone: a line that starts with # after trimming is left out, and a match
    // returns the whole trimmed line, so comparing it covers the options too.
    QStringList calls;
    for (const QString& line : QString::fromUtf8(readFile(scriptPath)).split('\n')) {
        const QString code = line.trimmed();
        if (!code.startsWith('#') && code.contains(command))
            calls << code;
    }
    return calls;
}

} // namespace

// What ./run.sh and ./test.sh install and how run.sh builds.
class TestScripts : public QObject
{
    Q_OBJECT

private slots:
    void packagesAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The sets build on each other: the tests add to the Release build's packages, and the
        // benchmarks add to the tests'. What a row does not need is listed as absent, so a package
        // asked for too early fails.
        const QStringList build{"cmake", "g++", "make", "qt6-base-dev", "qt6-base-dev-tools", "libgl-dev"};
        const QStringList testing{"ninja-build", "clang", "clang-format", "libclang-rt-14-dev"};
        const QStringList peers{"rapidjson-dev", "libsimdjson-dev"};
        QTest::newRow("the Release build's") << QStringList{"--release"} << build << testing + peers;
        QTest::newRow("the tests'") << QStringList{} << build + testing << peers;
        QTest::newRow("the benchmarks'")
            << QStringList{"--bench"} << build + testing + peers << QStringList{};
    }
    void packagesAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const ToolRun run = script("install-deps.sh", arguments + QStringList{"--list"});
        QCOMPARE(run.status, 0);
        const QStringList listed = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
        for (const QString& package : present)
            QVERIFY2(listed.contains(package), qPrintable(package));
        for (const QString& package : absent)
            QVERIFY2(!listed.contains(package), qPrintable(package));
    }

    void runInstallsOnlyTheReleaseBuildsNeeds()
    {
        const QStringList run = callsOf(Root + "/run.sh", "install-deps.sh");
        // Comparing the full list also fails on a second call with other options.
        QCOMPARE(run, QStringList{"scripts/install-deps.sh --release"});
        const QStringList test = callsOf(Root + "/test.sh", "install-deps.sh");
        QCOMPARE(test, QStringList{"scripts/install-deps.sh"});
    }

    void buildJobs_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::newRow("chosen") << "";
        QTest::newRow("VARNELLE_JOBS") << "3";
    }
    void buildJobs()
    {
        QFETCH(QString, asked);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A value set by whoever runs the tests would otherwise reach the script in the row that
        // wants none.
        environment.remove("VARNELLE_JOBS");
        if (!asked.isEmpty())
            environment.insert("VARNELLE_JOBS", asked);
        const ToolRun run = script("build-jobs.sh", {}, environment);
        QCOMPARE(run.status, 0);
        // Text that is no number becomes 0, which fails in either row. When the script chooses, a
        // machine with 8 threads allows 1 to 7 jobs, and one with a single thread exactly 1.
        const int jobs = QString::fromUtf8(run.out).trimmed().toInt();
        if (!asked.isEmpty()) {
            QCOMPARE(jobs, asked.toInt());
            return;
        }
        // One core stays free for the desktop.
        QVERIFY2(jobs >= 1 && jobs <= qMax(1, QThread::idealThreadCount() - 1), run.out.constData());
        // The number is of use only if run.sh hands it to the build, so its command is checked as
        // well.
        QCOMPARE(callsOf(Root + "/run.sh", "cmake --build"), QStringList{"cmake --build build -j \"$jobs\""});
    }
};

QTEST_GUILESS_MAIN(TestScripts)
#include "tst_scripts.moc"
