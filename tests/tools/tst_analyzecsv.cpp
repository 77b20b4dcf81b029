/*
 * Runs the varnelle-analyze program as a separate process on CSV logs and checks its exit status,
 * its output and the files it writes. The table-driven comparison converts a log, then sets what
 * the tool prints for the CSV against what it prints for the converted file. Other tests force
 * failures: a malformed row, a missing folder, a full device, a capped file size and refused
 * options. They expect 2 for bad arguments and 3 for an output that cannot be written. The tests
 * share one temporary directory, which must exist before they run.
 */
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

ToolRun analyze(const QStringList& arguments)
{
    return runTool(VARNELLE_ANALYZE, arguments);
}

// The macro must expand to a string literal, since the path is joined to it at compile time.
QString dataFile(const QString& name)
{
    return QStringLiteral(VARNELLE_SOURCE_DIR "/tests/domain/data/") + name;
}

// The output without the line that names the file.
QByteArray nestOf(const QByteArray& output)
{
    // The runs being compared read different paths, so this line would always differ. Output that
    // has no such line comes back unchanged.
    QList<QByteArray> lines = output.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.trimmed().startsWith("\"file\":"); });
    return lines.join('\n');
}

} // namespace

class tst_AnalyzeCsv : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots, and a failure here skips them all.
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void convertedGivesTheSameNest_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");

        QTest::newRow("action") << "action.csv" << QStringList();
        QTest::newRow("action, element") << "action.csv" << QStringList{"--key-preset", "element"};
        QTest::newRow("event log") << "eventlog.csv" << QStringList();
        QTest::newRow("window with type") << "window-type.csv" << QStringList();
        QTest::newRow("window, application alone")
            << "window-type.csv" << QStringList{"--key-preset", "action", "--split-gap", "0"};
        QTest::newRow("window") << "window.csv" << QStringList{"--format", "window"};
        QTest::newRow("generic") << "generic.tsv"
                                 << QStringList{
                                        "--map", "recording=session,time=when,key=screen+control,x=px,y=py"};
    }

    // The CSV rows and the log format they convert to take one road, so
    // every output is the same for both.
    void convertedGivesTheSameNest()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        // Two of the CSV files appear in two rows each, so the second conversion has to replace
        // the file left by the first.
        const QString json = mDir.filePath(file + ".json");
        const ToolRun convert = analyze(options + QStringList{"--convert", json, dataFile(file)});
        QCOMPARE(convert.status, 0);
        // A CSV that is read only in part still exits 0, as badCsvStopsWithOneLine shows, so the
        // status alone would not reveal a row that stopped the reading.
        QCOMPARE(convert.err, QByteArray());
        for (const QStringList& output :
            {QStringList(), QStringList{"--text"}, QStringList{"--routines"}, QStringList{"--summary"}}) {
            const ToolRun fromCsv = analyze(options + output + QStringList{dataFile(file)});
            // The options are left out here because the conversion has already applied them to the
            // events in the JSON.
            const ToolRun fromJson = analyze(output + QStringList{json});
            QCOMPARE(fromCsv.status, 0);
            QCOMPARE(fromJson.status, 0);
            if (output.contains("--summary")) {
                // the times differ; the counts do not
                QCOMPARE(fromCsv.out.left(fromCsv.out.indexOf(" decode=")),
                    fromJson.out.left(fromJson.out.indexOf(" decode=")));
            } else {
                QCOMPARE(nestOf(fromCsv.out), nestOf(fromJson.out));
            }
        }
        const ToolRun picture
            = analyze(options + QStringList{"--png", mDir.filePath(file + ".png"), dataFile(file)});
        QCOMPARE(picture.status, 0);
    }

    // Times go first in every event, as milliseconds since 1970.
    void convertedEventsCarryTimes()
    {
        const QString json = mDir.filePath("times.json");
        QCOMPARE(analyze({"--convert", json, dataFile("action.csv")}).status, 0);
        const QByteArray text = readFile(json);
        // The first number is 2019-10-21 00:10:08.994 UTC. The match is byte for byte, so a change
        // in spacing or line breaks fails too.
        QVERIFY(text.startsWith("[\n{\"down\": [1571616608994, \"Excel | editCell | Sheet1!B\", 0, 0],\n"));
    }

    void badCsvStopsWithOneLine()
    {
        const QString bad = mDir.filePath("bad.csv");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("key,x\nA,1\nB,2,extra\n");
        file.close();
        const ToolRun run = analyze({"--text", bad});
        // The row before the bad one is kept and printed, so the run counts as a success.
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err,
            bad.toUtf8()
                + ":3:5: reading stopped here (1 events read before it): a row of 3 fields where the header "
                  "has 2\n");
        QVERIFY(run.out.contains("\"A\""));
    }

    void convertFailureLeavesNothing()
    {
        const QString out = mDir.filePath("no-such-folder/out.json");
        const ToolRun run = analyze({"--convert", out, dataFile("window.csv")});
        QCOMPARE(run.status, 3);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.startsWith("varnelle-analyze: cannot write " + out.toUtf8()));
        QVERIFY(!QFile::exists(out));
    }

    // A device stays a device: it is written directly, never replaced by
    // the file written aside; a write that fails there exits 3 with one line.
    void convertOntoAFullDevice()
    {
        QString target = mDir.filePath("full");
        // A node of our own where we may make one, so that a tool that put a
        // file in place of a device would not replace the system's.
        if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
            target = QStringLiteral("/dev/full");
        if (!QFileInfo::exists(target))
            QSKIP("needs /dev/full");
        const ToolRun run = analyze({"--convert", target, dataFile("window.csv")});
        QCOMPARE(run.status, 3);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("varnelle-analyze: cannot write "), run.err.constData());
        // isFile() is also false for a path that is gone, so the next check is needed to show that
        // the device was not removed.
        QVERIFY(!QFileInfo(target).isFile());
        QVERIFY(QFileInfo::exists(target));
    }

    void convertOntoAFullDiskKeepsTheOldFile()
    {
        const QString target = mDir.filePath("old.json");
        const QByteArray old = "an older log";
        {
            // The inner scope closes the file, so the old bytes are on disk before the tool
            // starts.
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        }
        // Hidden files are listed too, so that a partial file left behind under a dot name would
        // show up in the comparison at the end.
        const QStringList before = QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden);
        QProcess process;
        // This runs in the child between fork and exec. Both settings survive exec, and the test
        // process keeps its own. Without the ignored signal, the default action would kill the
        // tool instead of letting the write return an error.
        process.setChildProcessModifier([] {
            // A write past the limit then fails as on a full disk.
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit is 64 bytes for a single file. It does not apply to pipes, so the error
            // line still arrives.
            const rlimit limit{rlim_t(64), rlim_t(64)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start(VARNELLE_ANALYZE, {"--convert", target, dataFile("window.csv")});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 3);
        QCOMPARE(err.count('\n'), 1);
        QCOMPARE(readFile(target), old);
        QCOMPARE(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("format") << QStringList{"--format", "xml"};
        QTest::newRow("preset") << QStringList{"--key-preset", "title"};
        QTest::newRow("map name") << QStringList{"--map", "when=time"};
        QTest::newRow("map without key") << QStringList{"--map", "time=when"};
        QTest::newRow("map with a shape") << QStringList{"--format", "window", "--map", "key=App"};
        QTest::newRow("gap") << QStringList{"--split-gap", "-1"};
        QTest::newRow("convert and text") << QStringList{"--convert", "x.json", "--text"};
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        // The input file is one that other tests read, so the status 2 comes from the options.
        QCOMPARE(analyze(arguments + QStringList{dataFile("window.csv")}).status, 2);
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir mDir;
};

// Needs no display, as only a core application is created. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_AnalyzeCsv)
#include "tst_analyzecsv.moc"
