/*
 * Runs the log generator with various options and checks what it writes, both directly and by
 * letting the analyzer read it back. The same options must give the same bytes, and the keys and
 * patterns found in a log must look like those of a real interface. With --truth the generator
 * also lists where it planted instances of its routines, and the tests check that these places
 * exist in the recordings. CSV output is first converted to JSON by the analyzer, so there the
 * truth is held against the recordings its reader makes.
 */
#include "support/toolrun.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRectF>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <iterator>

class TestLoggen : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    // Puts the output path after the options and returns the file's bytes, or an empty array if
    // the tool did not exit with 0. Two failed runs would compare equal, so a caller has to make
    // sure that a result is not empty before comparing.
    QByteArray generate(const QString& name, const QStringList& options)
    {
        const QString path = mDir.filePath(name);
        if (runTool(VARNELLE_LOGGEN, options + QStringList{path}).status != 0)
            return QByteArray();
        return readFile(path);
    }

private slots:
    void initTestCase()
    {
        // Moves the QStandardPaths locations of this process to test folders, away from the user's
        // own.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
    }

    void sameSeedSameBytes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("pretty") << "--pretty";
        QTest::newRow("compact") << "--compact";
    }

    void sameSeedSameBytes()
    {
        QFETCH(QString, format);
        // The two runs differ in their file names only, so neither the path nor the time of the
        // run may find its way into the log.
        const QByteArray first = generate("a.json", {"--size", "0.2", "--seed", "42", format});
        const QByteArray second = generate("b.json", {"--size", "0.2", "--seed", "42", format});
        // The bound is 204800 bytes. It also rules out the empty result of a failed run before the
        // two logs are compared.
        QVERIFY(first.size() >= 200 * 1024);
        QCOMPARE(first, second);
        // Another seed has to change the log, or the option would have no effect.
        QVERIFY(generate("c.json", {"--size", "0.2", "--seed", "43", format}) != first);
    }

    // What the generator promises, read back through the analysis.
    void writesRealisticLogs()
    {
        const QString path = mDir.filePath("real.json");
        QCOMPARE(runTool(VARNELLE_LOGGEN, {"--size", "0.5", "--seed", "7", "--compact", path}).status, 0);
        QJsonParseError error;
        const QJsonDocument log = QJsonDocument::fromJson(readFile(path), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The log is an array with one element for each recording.
        QVERIFY(log.array().size() > 1);

        const ToolRun analysed = runTool(VARNELLE_ANALYZE, {"--compact", path});
        QCOMPARE(analysed.status, 0);
        // The analysis arrives as a JSON object on standard output. The fields read from a branch
        // here are its gesture, key, rect and patterns.
        const QJsonArray branches = QJsonDocument::fromJson(analysed.out).object()["branches"].toArray();
        QVERIFY(branches.size() >= 10 && branches.size() <= 100);
        QSet<QString> gestures;
        int withPatterns = 0;
        for (const QJsonValue& value : branches) {
            const QJsonObject branch = value.toObject();
            gestures.insert(branch["gesture"].toString());
            QVERIFY(!branch["key"].toString().isEmpty());
            // Stable positions: jitter keeps every key within a few pixels.
            const QJsonArray rect = branch["rect"].toArray();
            // The rect holds x, y, width and height, so entries 2 and 3 tell how far the presses
            // of a key spread. A jitter of two pixels either way makes 4, which leaves some room
            // below 6.
            QVERIFY(rect[2].toDouble() <= 6 && rect[3].toDouble() <= 6);
            if (!branch["patterns"].toArray().isEmpty())
                ++withPatterns;
        }
        QVERIFY(gestures.contains("down"));
        QVERIFY(gestures.contains("menu"));
        QVERIFY(withPatterns >= 5);
    }

    // Every key of the interface has a place of its own, so a click on one
    // disc of a generated log's picture selects one key.
    void keysSitApart()
    {
        const QString path = mDir.filePath("apart.json");
        QCOMPARE(runTool(VARNELLE_LOGGEN, {"--size", "0.5", "--seed", "11", "--compact", path}).status, 0);
        const ToolRun analysed = runTool(VARNELLE_ANALYZE, {"--compact", path});
        QCOMPARE(analysed.status, 0);
        // Keyed by name, so branches that share a key leave one centre, that of the last one read.
        // The distances below are therefore between different keys.
        QHash<QString, QPointF> centres;
        for (const QJsonValue& value : QJsonDocument::fromJson(analysed.out).object()["branches"].toArray()) {
            const QJsonObject branch = value.toObject();
            const QJsonArray rect = branch["rect"].toArray();
            centres.insert(branch["key"].toString(),
                QRectF(rect[0].toDouble(), rect[1].toDouble(), rect[2].toDouble(), rect[3].toDouble())
                    .center());
        }
        // The toolbar is the largest group; several of its keys must be there.
        const QStringList toolbar{"New", "Open", "Save", "Print", "Undo", "Redo", "Cut", "Copy", "Paste",
            "Find", "Replace", "Bold", "Italic", "Underline", "Left", "Center", "Right", "Justify", "Bullets",
            "Indent", "Outdent", "Zoom +", "Zoom -", "Table", "Image", "Link", "Comment", "Spelling", "Close",
            "Next", "Previous", QStringLiteral("Gr\u00f6\u00dfe"), "Colour", "Styles"};
        int toolbarKeys = 0;
        for (const QString& key : toolbar)
            toolbarKeys += centres.contains(key) ? 1 : 0;
        // Without this the loop below could pass for lack of keys to compare.
        QVERIFY2(toolbarKeys >= 5, qPrintable(QStringLiteral("%1 toolbar keys").arg(toolbarKeys)));
        // Jitter stays within two pixels; the closest keys are 18 pixels apart.
        for (auto a = centres.cbegin(); a != centres.cend(); ++a) {
            // Starts after a, so each pair is measured once and no key against itself.
            for (auto b = std::next(a); b != centres.cend(); ++b) {
                // Two keys 18 pixels apart that each drift 2 towards the other are still 18 - 2 -
                // 2 = 14 apart, so a bound of 10 leaves a margin.
                const QPointF d = a.value() - b.value();
                QVERIFY2(std::hypot(d.x(), d.y()) >= 10,
                    qPrintable(QStringLiteral("%1 and %2 sit at one place").arg(a.key(), b.key())));
            }
        }
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no output") << QStringList{"--size", "1"};
        QTest::newRow("size not a number") << QStringList{"--size", "big", "out.json"};
        QTest::newRow("size zero") << QStringList{"--size", "0", "out.json"};
        QTest::newRow("pretty and compact") << QStringList{"--pretty", "--compact", "out.json"};
        // Rows without --truth test that the option is refused on its own; the rows that do name a
        // truth file test the option's value.
        QTest::newRow("noise without --truth") << QStringList{"--noise", "10", "out.json"};
        QTest::newRow("noise above 100") << QStringList{"--truth", "t.tsv", "--noise", "101", "out.json"};
        QTest::newRow("interleave not a number")
            << QStringList{"--truth", "t.tsv", "--interleave", "some", "out.json"};
        QTest::newRow("shape without --truth") << QStringList{"--shape", "forms", "out.json"};
        QTest::newRow("no such shape") << QStringList{"--truth", "t.tsv", "--shape", "bogus", "out.json"};
    }

    // Every planted instance lies in its recording: a recording's events
    // are counted in text order, "up" too, and each truth line names the
    // first and the last event of an instance, which are key presses.
    void plantedInstancesAreWhereTheTruthSays()
    {
        const QString truthPath = mDir.filePath("truth.tsv");
        const QByteArray log
            = generate("planted.json", {"--size", "0.1", "--compact", "--noise", "30", "--truth", truthPath});
        QVERIFY(!log.isEmpty());
        // Runs again with the same options and no --seed, so the seed used by default has to be a
        // fixed one. This run writes the truth file anew, and the lines read below are the ones it
        // wrote.
        QCOMPARE(
            generate("again.json", {"--size", "0.1", "--compact", "--noise", "30", "--truth", truthPath}),
            log);
        const QJsonArray recordings = QJsonDocument::fromJson(log).array();
        QVERIFY(!recordings.isEmpty());
        // The object's members in text order, as the viewer reads them.
        QList<QList<QByteArray>> gestures;
        // Each opening brace starts a recording, and mid(1) drops what stands before the first.
        // Cutting a piece at its quotes leaves the member names as parts of their own. The text is
        // scanned because QJsonObject sorts its members by name and would lose their order.
        for (const QByteArray& text : log.split('{').mid(1)) {
            QList<QByteArray> events;
            for (const QByteArray& part : text.split('"')) {
                if (part == "down" || part == "up" || part == "menu")
                    events << part;
            }
            gestures << events;
        }
        // An object nested in a recording would cut it in two and shift the indexes that the truth
        // uses, so the counts have to agree.
        QCOMPARE(gestures.size(), recordings.size());
        const QList<QByteArray> lines = readFile(truthPath).trimmed().split('\n');
        QVERIFY(lines.size() > 10);
        QSet<int> routines;
        for (const QByteArray& line : lines) {
            // The fields are routine, recording, first event and last event, with recordings and
            // events counted from 0. A line with 2, 5, 10 and 14 says that routine 2 runs from
            // event 10 to event 14 of the sixth recording.
            const QList<QByteArray> fields = line.split('\t');
            QCOMPARE(fields.size(), 4);
            routines << fields[0].toInt();
            const int recording = fields[1].toInt();
            const int first = fields[2].toInt();
            const int last = fields[3].toInt();
            QVERIFY(recording >= 0 && recording < gestures.size());
            // The range is checked before these numbers are used as indexes below.
            QVERIFY(first >= 0 && first <= last && last < gestures[recording].size());
            QVERIFY(gestures[recording][first] != "up");
            QVERIFY(gestures[recording][last] != "up");
        }
        // The set drops repeats, so this counts different routines and not instances.
        QVERIFY(routines.size() >= 6);
    }

    void plantedCsvReadsAsTheTruthSays_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("action logger") << "forms";
        QTest::newRow("window tracker") << "window";
    }

    // Every planted instance lies in the recording the reader makes of the
    // rows: a user's day, split at the night's pause and nowhere else.
    void plantedCsvReadsAsTheTruthSays()
    {
        QFETCH(QString, shape);
        const QString truthPath = mDir.filePath(shape + ".tsv");
        const QString csvPath = mDir.filePath(shape + ".csv");
        const QString jsonPath = mDir.filePath(shape + ".json");
        QCOMPARE(
            runTool(VARNELLE_LOGGEN,
                {"--size", "0.2", "--seed", "3", "--csv", "--shape", shape, "--truth", truthPath, csvPath})
                .status,
            0);
        // Turns the rows into recordings, whose events the truth's numbers refer to.
        QCOMPARE(runTool(VARNELLE_ANALYZE, {"--convert", jsonPath, csvPath}).status, 0);
        QList<int> events;
        // Only the number of events matters here, not their order. The quotes belong to the
        // search, so the same letters inside a longer word do not count.
        for (const QByteArray& text : readFile(jsonPath).split('{').mid(1))
            events << text.count("\"down\"") + text.count("\"up\"") + text.count("\"menu\"");
        // One recording would mean that no pause had split the rows.
        QVERIFY(events.size() >= 2);
        int rows = 0;
        for (const int count : events)
            rows += count;
        // Every row is an event: an action logger's rows start with their
        // time (typed text may hold line ends), a window tracker's are lines.
        const QByteArray csv = readFile(csvPath);
        // The window tracker's file starts with a heading, hence the minus 1: four line ends make
        // three rows. An action logger's row is found by a line end followed by a quote and 20.
        // Its heading has no line end before it, and one inside typed text counts only if those
        // characters follow.
        QCOMPARE(rows, shape == "window" ? int(csv.count('\n')) - 1 : int(csv.count("\n\"20")));
        const QList<QByteArray> lines = readFile(truthPath).trimmed().split('\n');
        QVERIFY(lines.size() > 10);
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split('\t');
            QCOMPARE(fields.size(), 4);
            const int recording = fields[1].toInt();
            QVERIFY(recording >= 0 && recording < events.size());
            // Checks order and range only, as the list holds the number of events in a recording
            // and not their gestures.
            QVERIFY(fields[2].toInt() <= fields[3].toInt() && fields[3].toInt() < events[recording]);
        }
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        // Bad arguments give the same status as in the analyzer's tests.
        QCOMPARE(runTool(VARNELLE_LOGGEN, arguments).status, 2);
    }
};

QTEST_GUILESS_MAIN(TestLoggen)
#include "tst_loggen.moc"
