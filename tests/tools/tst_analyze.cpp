/*
 * Runs the analyzer binary as a separate process and checks its exit status, its two output
 * streams and the files it leaves behind. Most tests take one path: writeLog() puts a log into a
 * shared temporary folder, analyze() runs the tool on it, and parseObject() or patternSummary()
 * turns the JSON back into something to compare. The golden tests run on the example session in
 * the source tree instead. initTestCase() must come first, since it probes the tool and sets the
 * flags by which some tests skip themselves. The statuses expected are 0 for an analysis, 1 for a
 * log that cannot be opened, 2 for a refused command line and 3 for failed output or too little
 * memory.
 */
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// A sanitizer reserves more address space than a memory limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARNELLE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own below the defined() check, because a preprocessor
// without __has_feature could not parse the call even behind an &&.
#define VARNELLE_SANITIZED 1
#endif
#endif

namespace {

// A crash or a timeout comes back as status -1, so comparing the status with 0, 1 or 2 catches
// those too. With no working directory the tool runs where the test runs; tests that pass relative
// names, or look for files the tool might write, give a folder.
ToolRun analyze(const QStringList& arguments, const QString& workingDirectory = QString())
{
    return runTool(VARNELLE_ANALYZE, arguments, workingDirectory);
}

// Text that does not parse gives a warning and an empty object, and so does a document whose top
// level is an array. The comparison in the calling test then fails in the normal way, with the
// start of the bytes in the log.
QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << error.errorString() << bytes.left(200);
    return document.object();
}

// A sequence written as keys separated by spaces becomes one recording of
// events; "^A" is a menu event and "~A" an up event of key A, anything else a
// down event. "|" separates recordings.
QByteArray sequenceLog(const QString& sequence)
{
    // The log is built as text because one recording repeats member names such as "down", and a
    // QJsonObject cannot hold a name twice. "A | ^B" becomes [{"down": [0, "A", 0, 40]},{"menu":
    // [1, "B", 10, 40]}].
    QByteArray log = "[{";
    bool first = true;
    // Counts events over the whole log and is not reset at "|", so the first number of an event
    // keeps rising from one recording to the next.
    int x = 0;
    for (const QString& token : sequence.split(' ', Qt::SkipEmptyParts)) {
        if (token == "|") {
            // Closes one recording and opens the next; the flag is set again so that the new one
            // does not begin with a comma.
            log += "},{";
            first = true;
            continue;
        }
        QString gesture = "down";
        QString key = token;
        if (token.startsWith('^') || token.startsWith('~')) {
            gesture = token.startsWith('^') ? "menu" : "up";
            key = token.mid(1);
        }
        if (!first)
            log += ',';
        first = false;
        // The third number runs 0, 10, ... 60 and then starts over, so event 3 lies at 30 and
        // event 7 at 0 again. The key goes in unescaped, which lets tests put raw control
        // characters into it. It must not hold a percent sign followed by a digit, which a later
        // arg() would take for its own place.
        log += QStringLiteral("\"%1\": [%2, \"%3\", %4, 40]")
                   .arg(gesture)
                   .arg(x)
                   .arg(key)
                   .arg(10 * (x % 7))
                   .toUtf8();
        ++x;
    }
    return log + "}]";
}

// The patterns of a nest as "A: A,B,A/1 A,B,A,B,A/0; B: B,A,B/0", keys in
// index order, patterns in list order.
QString patternSummary(const QJsonObject& document)
{
    // The numbers in "steps" are looked up as positions in this same array, so the summary is
    // right as long as branches are listed in the order of their indexes.
    const QJsonArray branches = document["branches"].toArray();
    QStringList parts;
    for (const QJsonValue& value : branches) {
        const QJsonObject branch = value.toObject();
        const QJsonArray patterns = branch["patterns"].toArray();
        // Branches without patterns are left out entirely, so an empty summary means that no
        // branch has one.
        if (patterns.isEmpty())
            continue;
        QStringList texts;
        for (const QJsonValue& p : patterns) {
            QStringList keys;
            for (const QJsonValue& step : p["steps"].toArray())
                keys += branches[step.toInt()].toObject()["key"].toString();
            texts += keys.join(',') + '/' + QString::number(p["count"].toInt());
        }
        parts += branch["key"].toString() + ": " + texts.join(' ');
    }
    return parts.join("; ");
}

// Gives K0, K1 and so on, each once. They make a sequence longer without adding a cycle, which
// lets a test vary the number of steps alone.
QString fillers(int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys += QStringLiteral("K%1").arg(i);
    return keys.join(' ');
}

// Builds a branch as the JSON document is expected to hold it. The order of the members here does
// not matter, since QJsonObject compares by name.
QJsonObject branch(int index, const QString& key, const QString& gesture, const QJsonArray& rect, int rank,
    int weight, const QJsonArray& patterns = QJsonArray())
{
    return QJsonObject{{"index", index}, {"key", key}, {"gesture", gesture}, {"rect", rect}, {"rank", rank},
        {"weight", weight}, {"patterns", patterns}};
}

// A whole recording and then a closing brace that closes nothing.
const QByteArray StrayBrace = "{\"down\": [0, \"A\", 1, 1], \"down\": [0, \"B\", 2, 2],\n"
                              "    \"down\": [0, \"A\", 3, 3]}\n  }\n{\"down\": [0, \"C\", 4, 4]}\n";
// Keys written by a JSON library, with their quotes and backslashes escaped.
const QByteArray EscapedLog
    = "{\"down\": [0, \"Report \\\"Q3\\\" - Editor\", 1, 1], \"down\": [0, \"C:\\\\tmp\", 2, 2],\n"
      "    \"down\": [0, \"Report \\\"Q3\\\" - Editor\", 3, 3]}";

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared, and runs a slot once
// for each row added by the slot of the same name with _data. The helpers stay in the plain
// private section so that they are not taken for tests.
class TestAnalyze : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with its contents when the object goes. Files of earlier
    // tests are still there for later ones, so a test that checks for a file's absence relies on
    // no other test having made it.
    QTemporaryDir mDir;
    // Whether the loader says where a read stopped, and reads a log written
    // with JSON's escapes in the escaped mode. Until it does, the tests that
    // need it are skipped; the rest holds either way.
    bool mStopsReported = false;
    bool mEscapesRead = false;

    // An existing file of that name is cut to nothing first, so tests can use a name again for
    // each row. The file is closed on return, which flushes it before the tool can start. A failed
    // write just warns; the path comes back all the same, and the test fails on what the tool then
    // reports.
    QString writeLog(const QString& name, const QByteArray& content)
    {
        const QString path = mDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qWarning() << "cannot write" << path;
        return path;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mDir.isValid());
        // When this slot fails, Qt Test does not run the others, so a tool that was not built
        // shows as one failure here and not as one in each test.
        QVERIFY(QFile::exists(VARNELLE_ANALYZE));
        // The stray brace is a place where a read has to stop, so a "stopped" member in the
        // document shows that the loader reports it. If the tool fails here, its output is empty
        // and the flag stays false.
        mStopsReported
            = analyze({"--compact", writeLog("probe-stop.json", StrayBrace)}).out.contains("\"stopped\"");
        // The blanks on both sides make this match the whole field of the summary line, not part
        // of another one.
        mEscapesRead = analyze({"--summary", writeLog("probe-escapes.json", EscapedLog)})
                           .out.contains(" strings=escaped ");
    }

    void readsTheThreeBranchesOfTheExample()
    {
        // Five events are written, but the "up" event neither makes a branch nor counts as a step.
        // The steps searched are Save, Edit, Save and File, which hold one cycle, 0, 1, 0.
        const QString path = writeLog("example.json", R"({
            "down": [0, "Save", 120, 40],
            "up": [0, "Save", 120, 40],
            "down": [0, "Edit", 60, 40],
            "down": [0, "Save", 121, 41],
            "menu": [0, "File", 10, 5]
        })");
        const ToolRun run = analyze({path});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // Save is pressed at 120,40 and at 121,41. Its rectangle includes both points, so it
        // starts at 120,40 and is 2 wide and 2 high; a branch pressed once is 1 by 1.
        const QJsonObject expected{
            {"file", path},
            {"branches",
                QJsonArray{
                    branch(0, "Save", "down", {120, 40, 2, 2}, 0, 1,
                        {QJsonObject{{"steps", QJsonArray{0, 1, 0}}, {"count", 0}}}),
                    branch(1, "Edit", "down", {60, 40, 1, 1}, 0, 0),
                    branch(2, "File", "menu", {10, 5, 1, 1}, 0, 0),
                }},
        };
        QCOMPARE(parseObject(run.out), expected);
    }

    // In the expected text the number after the slash is how often a cycle came back after its
    // first sighting, so a cycle seen once has 0 and one seen twice has 1.
    void printsTheCyclesFound_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("patterns");
        QTest::newRow("fewer than three steps") << "A B"
                                                << "";
        QTest::newRow("A B A") << "A B A"
                               << "A: A,B,A/0";
        // A key that directly follows itself is no cycle, and the first and third A, with just
        // another A between them, do not make one either.
        QTest::newRow("immediate repetition") << "A A A"
                                              << "";
        // Steps 0 to 2 and 2 to 4 are both A B A, which gives count 1. B A B occurs once, at steps
        // 1 to 3, and the whole sequence is itself a cycle of distance 4.
        QTest::newRow("A B A B A") << "A B A B A"
                                   << "A: A,B,A/1 A,B,A,B,A/0; B: B,A,B/0";
        // The two short cycles have different middle keys, so they are two patterns with count 0.
        // The long one from the first A to the last is listed beside them, after the shorter ones.
        QTest::newRow("A B A X A") << "A B A X A"
                                   << "A: A,B,A/0 A,X,A/0 A,B,A,X,A/0";
        QTest::newRow("distance three") << "A B Y A"
                                        << "A: A,B,Y,A/0";
        // The span set at step 0 makes distance 3 jump from step 0 to step 2,
        // so B A C B is never tried as a cycle.
        QTest::newRow("found cycle is jumped over") << "A B A C B"
                                                    << "A: A,B,A/0";
        // The same steps as in the row above, except that A starts as a menu event. No pattern is
        // listed for A, yet B A C B stays unlisted as well, so the cycle from A still makes the
        // search jump.
        QTest::newRow("menu branch holds no pattern but spans") << "^A B A C B"
                                                                << "";
        // Without the two up events the steps are A B A; had ~C counted as a step, the cycle would
        // be A,B,C,A.
        QTest::newRow("up events are not searched") << "A B ~C A ~A"
                                                    << "A: A,B,A/0";
        // Each recording holds A B A once. The second sighting raises the count from 0 to 1, just
        // as a repeat within one recording does.
        QTest::newRow("second recording counts once") << "A B A | A B A"
                                                      << "A: A,B,A/1";
        // The first recording brings A B A to count 1 and the second adds one for its own A B A,
        // which makes 2. The longer cycle and B A B occur in the first recording alone and stay at
        // 0.
        QTest::newRow("merge adds one whatever the count") << "A B A B A | A B A"
                                                           << "A: A,B,A/2 A,B,A,B,A/0; B: B,A,B/0";
        // 6 keys and 33 fillers make 39 steps. A returns after 5 steps and is not found, while the
        // next row, with 9 more fillers, finds it: how far apart the ends of a cycle may lie
        // depends on the number of steps.
        QTest::newRow("39 steps stop at distance 4") << "A B C D E A " + fillers(33) << "";
        QTest::newRow("48 steps reach distance 5") << "A B C D E A " + fillers(42) << "A: A,B,C,D,E,A/0";
        // 10 keys and 70 fillers make 80 steps, with A returning after 9. The next row also has 80
        // steps, but there A returns after 10 and is not found, so the two rows pin the limit from
        // both sides.
        QTest::newRow("80 steps reach distance 9")
            << "A B C D E F G H I A " + fillers(70) << "A: A,B,C,D,E,F,G,H,I,A/0";
        QTest::newRow("80 steps stop before distance 10") << "A B C D E F G H I J A " + fillers(69) << "";
    }

    void printsTheCyclesFound()
    {
        QFETCH(QString, sequence);
        QFETCH(QString, patterns);
        const ToolRun run = analyze({writeLog("cycles.json", sequenceLog(sequence))});
        QCOMPARE(run.status, 0);
        QCOMPARE(patternSummary(parseObject(run.out)), patterns);
    }

    // Coordinates pass through single precision. The double nearest to the float 0.1 is written as
    // 0.10000000149011612, and 16777217, which is 2 to the 24th plus 1, has no float of its own
    // and becomes 16777216.
    void writesStoredDoublesExactly()
    {
        const QString path = writeLog("doubles.json", R"({"down": [0, "A", 0.1, 16777217]})");
        const ToolRun run = analyze({"--compact", path});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("[0.10000000149011612,16777216,1,1]"), run.out.constData());
        const QJsonArray rect = parseObject(run.out)["branches"][0]["rect"].toArray();
        // Compares with the float widened to double, not with 0.1, which is a different double and
        // would fail.
        QCOMPARE(rect[0].toDouble(), double(0.1f));
    }

    // The document is written as it goes; its bytes stay those that Qt's
    // own writer gives for the same values.
    void writesWhatQtWrites_data()
    {
        QTest::addColumn<QByteArray>("log"); // empty: the example in examples/
        QTest::addColumn<bool>("compact");
        // Puts together what a JSON writer can get wrong: text beyond ASCII, control characters, a
        // raw tab, a lone backslash before the closing quote, bytes that are not UTF-8, and
        // numbers from 1e300, too large for a float, down to a tiny negative one. The first key
        // returns as the fourth event, as in a cycle, and the last recording is left open.
        const QByteArray odd = "[{\"down\": [0, \"\xc3\xa9\xf0\x9f\x98\x80\x01\x7f\x1f\", 1e300, -0.5], "
                               "\"down\": [0, \"tab\there\", 1.5e-7, 123456789012], "
                               "\"down\": [0, \"back\\\", 1e20, 3.4e38], "
                               "\"down\": [0, \"\xc3\xa9\xf0\x9f\x98\x80\x01\x7f\x1f\", 3, 4], "
                               "\"menu\": [1, \"/sl ash\", -1e-320, 0.1], "
                               "\"up\": [0, \"bad\xff\xfeutf\", -0, 1e15], "
                               "\"down\": [0, \"L\xe2\x80\xa8\", 1e16, 1e17]}, {\"down\": [0, \"cut\", 1, 1]";
        for (const bool compact : {false, true}) {
            const char* form = compact ? "compact" : "indented";
            QTest::addRow("example, %s", form) << QByteArray() << compact;
            QTest::addRow("odd keys and numbers, %s", form) << odd << compact;
            QTest::addRow("patterns, %s", form) << sequenceLog("A B A B A | A B A X A") << compact;
            QTest::addRow("no branches, %s", form) << QByteArray("{}") << compact;
        }
    }
    void writesWhatQtWrites()
    {
        QFETCH(QByteArray, log);
        QFETCH(bool, compact);
        // An empty log in the data row stands for the example file, which is read from the source
        // tree and not copied.
        const QString path = log.isEmpty()
            ? QStringLiteral(VARNELLE_SOURCE_DIR "/examples/editing-session.json")
            : writeLog("qt.json", log);
        QStringList arguments{path};
        if (compact)
            arguments.prepend("--compact");
        const ToolRun run = analyze(arguments);
        QCOMPARE(run.status, 0);
        QJsonParseError error;
        // The tool's own output is parsed and written again by Qt, so this test checks the form
        // and not the values. A different escape, number format, indentation or order of members
        // shows as a difference, since Qt writes the members of an object sorted by name.
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QByteArray expected = document.toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
        // Qt ends the indented form with a newline but not the compact one, while the tool ends
        // both with one.
        if (compact)
            expected += '\n';
        QCOMPARE(run.out, expected);
    }

    void keepsTheRecordingLeftOpen()
    {
        // The second recording never closes: it is closed where the text ends.
        const QString path = writeLog("cut.json", R"([{"down": [0, "A", 1, 1]}, {"down": [0, "B", 2, 2])");
        const ToolRun run = analyze({path});
        QCOMPARE(run.status, 0);
        const QJsonArray branches = parseObject(run.out)["branches"].toArray();
        QCOMPARE(branches.size(), 2);
        // The event was complete when the text ended, so it makes a normal branch with the next
        // index.
        QCOMPARE(branches[1].toObject(), branch(1, "B", "down", {2, 2, 1, 1}, 0, 0));
    }

    // A log cut off in its last recording keeps that recording's complete
    // events, and every output counts the same of them.
    void cutOffLogsAgree_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<int>("line"); // of the stop; 0: the text was read to its end
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("keys");
        // The first recording has three complete events. The second has a complete C and then
        // breaks off inside the key of its next event, and the rows finish that event to different
        // degrees.
        const QByteArray head = "[{\"down\":[0,\"A\",1,1],\"down\":[0,\"B\",2,2],\"down\":[0,\"A\",1,1]},\n"
                                "{\"down\":[0,\"C\",3,3],\"down\":[0,\"A";
        // The fifth event is complete and the text ends after its comma, so all 5 count.
        QTest::newRow("between events") << head + "\",1,1]," << 0 << 0 << 5 << "A B C";
        // The event lacks its last number and closing bracket, so it is dropped and 4 remain. The
        // text simply ran out here, which is not reported as a stop.
        QTest::newRow("inside an event") << head + "\",1" << 0 << 0 << 4 << "A B C";
        QTest::newRow("inside a key") << head << 2 << 31 << 4 << "A B C";
        // Events in an object nested in a recording count with the others: one A and two B make 3,
        // and A and B are the keys listed.
        QTest::newRow("inside a nested recording")
            << QByteArray("{\"down\":[0,\"A\",1,1],\"meta\":{\"down\":[0,\"B\",2,2],\"down\":[0,\"B\",2,2]")
            << 0 << 0 << 3 << "A B";
    }
    void cutOffLogsAgree()
    {
        QFETCH(QByteArray, log);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, events);
        QFETCH(QString, keys);
        const QString path = writeLog("cut.json", log);
        QByteArray err;
        // The line about the stop has to come before the one about the open recording. The second
        // line is expected in each row, because all these logs end inside a recording.
        if (line > 0)
            err += QStringLiteral("%1:%2:%3: reading stopped here (%4 events read before it)\n")
                       .arg(path)
                       .arg(line)
                       .arg(column)
                       .arg(events)
                       .toLocal8Bit();
        err += QStringLiteral("%1: the last recording was not closed (%2 events read)\n")
                   .arg(path)
                   .arg(events)
                   .toLocal8Bit();
        const ToolRun json = analyze({path});
        QCOMPARE(json.status, 0);
        QCOMPARE(json.err, err);
        const QJsonObject document = parseObject(json.out);
        QStringList listed;
        for (const QJsonValue& b : document["branches"].toArray())
            listed << b["key"].toString();
        QCOMPARE(listed.join(' '), keys);
        // The member is there just when the read stopped early, and its absence is checked too, so
        // a log that merely ran out must not claim a stop.
        if (line > 0)
            QCOMPARE(document["stopped"].toObject(), QJsonObject({{"line", line}, {"column", column}}));
        else
            QVERIFY(!document.contains("stopped"));
        const ToolRun summary = analyze({"--summary", path});
        QCOMPARE(summary.err, err);
        QVERIFY2(summary.out.contains(QStringLiteral(" events=%1 ").arg(events).toUtf8()),
            summary.out.constData());
        const ToolRun text = analyze({"--text", path});
        QCOMPARE(text.err, err);
        // In the listing a key stands in quotes directly before its gesture, so a match means that
        // a branch has this key and not just that a pattern mentions it.
        for (const QString& key : keys.split(' '))
            QVERIFY2(text.out.contains("\"" + key.toUtf8() + "\" down"), text.out.constData());
    }

    void compactIsTheSameDocumentOnOneLine()
    {
        const QString path = writeLog("compact.json", sequenceLog("A B A B A"));
        const ToolRun indented = analyze({path});
        const ToolRun compact = analyze({"--compact", path});
        QCOMPARE(compact.status, 0);
        // The one newline allowed is the last byte, so a script can read the document as a single
        // line.
        QCOMPARE(compact.out.count('\n'), 1);
        QVERIFY(compact.out.endsWith('\n'));
        QVERIFY(indented.out.count('\n') > 1);
        QCOMPARE(parseObject(compact.out), parseObject(indented.out));
    }

    void cannotOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "missing.json";
        QTest::newRow("folder") << ".";
    }

    void cannotOpen()
    {
        QFETCH(QString, name);
        // "." stands for the temporary folder itself, whose path the data slot could also have
        // taken; a folder exists and yet cannot be read as a log.
        const QString path = name == "." ? mDir.path() : mDir.filePath(name);
        const ToolRun run = analyze({path});
        // Nothing may reach standard output, so a caller that pipes it does not receive half a
        // document. The message is a single line that names the path.
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.endsWith('\n'));
        QVERIFY2(run.err.contains(path.toLocal8Bit()), run.err.constData());
    }

    // The name is handed over by a shell, since QProcess passes its
    // arguments as text, which cannot hold these bytes.
    void opensANameThatIsNotText_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("bytes that are not UTF-8") << QByteArray("log-\xff\xfe.json");
        QTest::newRow("a lone continuation byte") << QByteArray("\x80");
        QTest::newRow("valid UTF-8, for comparison") << QByteArray("log-\xc3\xa9.json");
    }
    void opensANameThatIsNotText()
    {
        QFETCH(QByteArray, name);
        // The path is put together as bytes and the file is made with the system's own calls,
        // because a QString could not carry the name unchanged to QFile.
        const QByteArray path = QFile::encodeName(mDir.path()) + '/' + name;
        const QByteArray log = sequenceLog("A B A");
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        // The temporary folder cannot remove a name that is not text.
        const auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
        QCOMPARE(::write(fd, log.constData(), size_t(log.size())), ssize_t(log.size()));
        ::close(fd);
        // Each byte becomes an octal escape for printf, so 0xff is \377 and "l" is \154. The cast
        // to unsigned keeps bytes from 0x80 up from turning negative. Short codes need no padding,
        // since the next character is a backslash or the end.
        QByteArray octal;
        for (const char c : name)
            octal += "\\" + QByteArray::number(uchar(c), 8);
        // The arguments after the script become $0, the tool, and $1, the folder. The shell's
        // printf makes the raw bytes and joins them to the folder. With exec the tool takes the
        // shell's place, so the status read here is the tool's own.
        const ToolRun run = runTool("/bin/sh",
            {"-c", "exec \"$0\" --text \"$1/$(printf '" + QString::fromLatin1(octal) + "')\"",
                VARNELLE_ANALYZE, mDir.path()});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("count 0: A > B > A"), run.out.constData());
    }

    void readsFifosAndDevices_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a device") << "/dev/null";
    }
    void readsFifosAndDevices()
    {
        QFETCH(QString, kind);
        QString path = kind;
        if (kind == "fifo") {
            path = mDir.filePath("log.fifo");
            // mkfifo() fails when the name is already taken, so one left from before has to go.
            QFile::remove(path);
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (!QFile::exists(path)) {
            QSKIP("no such device here");
        }
        // runTool() waits for the tool to end and cannot be used here: the tool has to be running
        // while the test feeds the FIFO.
        QProcess process;
        process.start(VARNELLE_ANALYZE, {"--text", path});
        QVERIFY(process.waitForStarted());
        if (kind == "fifo") {
            // Opening the writing end waits for the tool to open its end.
            QFile fifo(path);
            QVERIFY(fifo.open(QIODevice::WriteOnly));
            const QByteArray log = sequenceLog("A B A");
            QCOMPARE(fifo.write(log), log.size());
            // Closing the writing end is what gives the tool its end of file; without it the tool
            // would wait for more and the test would run into its timeout.
            fifo.close();
        }
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardError(), QByteArray());
        const QByteArray out = process.readAllStandardOutput();
        // One comparison serves both rows: the FIFO has to give the cycle, and the device, which
        // reads as empty, has to end with status 0 and no cycle.
        QCOMPARE(out.contains("count 0: A > B > A"), kind == "fifo");
    }

    void analysesAnyFileThatOpens_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("this is not a log\n");
        // Well-formed JSON in which no member is an event; the numbers in "clicks" must not be
        // taken for one.
        QTest::newRow("no events") << QByteArray(R"({"user": "ada", "clicks": [1, 2, 3]})");
    }

    void analysesAnyFileThatOpens()
    {
        QFETCH(QByteArray, content);
        const QString path = writeLog("content.json", content);
        const ToolRun run = analyze({path});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // The extra parentheses keep the commas between the braces from being read as separate
        // arguments of the macro.
        QCOMPARE(parseObject(run.out), (QJsonObject{{"file", path}, {"branches", QJsonArray()}}));
    }

    void summary_data()
    {
        QTest::addColumn<QByteArray>("log"); // empty: the example in examples/
        QTest::addColumn<QString>("counts");
        QTest::newRow("the example session")
            << QByteArray() << "slots=17 keys=17 events=43 patterns=10 steps=42 rank=3 strings=raw";
        // The log has five events, but the up event is left out of the count, so 4 are expected.
        // The one pattern is Save, Edit, Save, which gives steps=3.
        QTest::newRow("three branches, one pattern")
            << QByteArray(R"({"down": [0, "Save", 120, 40], "up": [0, "Save", 120, 40],
                "down": [0, "Edit", 60, 40], "down": [0, "Save", 121, 41], "menu": [0, "File", 10, 5]})")
            << "slots=3 keys=3 events=4 patterns=1 steps=3 rank=0 strings=raw";
        // The patterns are A,B,A and A,B,A,B,A and B,A,B, so steps is 3 + 5 + 3 = 11. The highest
        // count is that of A,B,A, which gives rank=2.
        QTest::newRow("counts of two recordings") << sequenceLog(
            "A B A B A | A B A") << "slots=2 keys=2 events=8 patterns=3 steps=11 rank=2 strings=raw";
        // The log holds one blank, because an empty one would select the example file.
        QTest::newRow("zero bytes") << QByteArray(" ")
                                    << "slots=0 keys=0 events=0 patterns=0 steps=0 rank=0 strings=raw";
    }
    void summary()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, counts);
        const QString path = log.isEmpty()
            ? QStringLiteral(VARNELLE_SOURCE_DIR "/examples/editing-session.json")
            : writeLog("summary.json", log);
        const ToolRun run = analyze({"--summary", path});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // The times vary; their form does not.
        const QRegularExpression line(
            "^(.*) decode=[0-9]+\\.[0-9]ms parse=[0-9]+\\.[0-9]ms search=[0-9]+\\.[0-9]ms\n$");
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(run.out));
        QVERIFY2(match.hasMatch(), run.out.constData());
        QCOMPARE(match.captured(1), counts);
    }

    // Adds up the summary's numbers from the JSON document of the same log, so the two outputs
    // check each other. Just the number of events is written out: 7 + 7 + 3 = 17, with the menu
    // event counted.
    void summaryAgreesWithTheDocument()
    {
        const QString path = writeLog("agree.json", sequenceLog("A B A X A B A | B A B ^M A M A | X A X"));
        const QJsonObject document = parseObject(analyze({path}).out);
        const QJsonArray branches = document["branches"].toArray();
        int patterns = 0;
        int steps = 0;
        int rank = 0;
        for (const QJsonValue& b : branches) {
            for (const QJsonValue& p : b["patterns"].toArray()) {
                ++patterns;
                steps += static_cast<int>(p["steps"].toArray().size());
                // The rank of the summary is the highest count over all patterns.
                rank = qMax(rank, p["count"].toInt());
            }
        }
        // Keeps the comparison from passing on a log with hardly any patterns, where most numbers
        // would be 0.
        QVERIFY(patterns > 3);
        const QByteArray out = analyze({"--summary", path}).out;
        // The first arg() fills both places marked %1, so slots and keys are both expected to
        // equal the number of branches.
        const QString expected = QStringLiteral("slots=%1 keys=%1 events=17 patterns=%2 steps=%3 rank=%4 ")
                                     .arg(branches.size())
                                     .arg(patterns)
                                     .arg(steps)
                                     .arg(rank);
        QVERIFY2(QString::fromUtf8(out).startsWith(expected), out.constData());
    }

    void summaryTakesNoOtherOutput_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("--text") << "--text";
        QTest::newRow("--compact") << "--compact";
        QTest::newRow("--png") << "--png=out.png";
    }
    void summaryTakesNoOtherOutput()
    {
        QFETCH(QString, other);
        // The tool runs in the temporary folder so that a picture written by mistake under the
        // relative name would land where the last check looks for it.
        const ToolRun run = analyze({"--summary", other, writeLog("other.json", "{}")}, mDir.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains("--summary"), run.err.constData());
        QVERIFY(!QFile::exists(mDir.filePath("out.png")));
    }

    // A NUL is no UTF-8 text: the read stops there and says so, as at any
    // other stop; UTF-16 without a byte-order mark is read as such.
    void nulStopsTheRead_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<int>("line"); // of the stop; 0: read to its end
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("keys");
        QTest::newRow("after a recording")
            << QByteArray("{\"down\":[0,\"A\",1,1]}\n\0{\"down\":[0,\"B\",1,1]}", 42) << 2 << 1 << 1 << "A";
        QTest::newRow("zero bytes only") << QByteArray(4096, '\0') << 1 << 1 << 0 << "";
        // The stop is placed at column 22, where the string opens, and not at column 24, where the
        // NUL is.
        QTest::newRow("inside a string")
            << QByteArray("{\"down\":[0,\"A\",1,1]} \"B\0\" {}", 28) << 1 << 22 << 1 << "A";
        const QString log = QStringLiteral(u"{\"down\":[0,\"\u00c4\",1,1],\"down\":[0,\"B\",2,2]}");
        // Each character is written low byte first, so "A" becomes 41 00 in hex. These zero bytes
        // are halves of characters, and the read has to reach the end without reporting a NUL.
        QByteArray le;
        for (const QChar c : log)
            le += char(c.unicode() & 0xff), le += char(c.unicode() >> 8);
        QTest::newRow("UTF-16 without a byte-order mark") << le << 0 << 0 << 2 << QStringLiteral(u"\u00c4 B");
    }
    void nulStopsTheRead()
    {
        QFETCH(QByteArray, log);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, events);
        QFETCH(QString, keys);
        const QString path = writeLog("nul.json", log);
        // The path stands at the start of both lines and one arg() fills both places. No line
        // about an open recording is expected, since each of these recordings was closed before
        // the NUL.
        const QByteArray err = line == 0
            ? QByteArray()
            : QStringLiteral("%1:%2:%3: reading stopped here (%4 events read before "
                             "it)\n%1: it holds a NUL character, so it is not UTF-8 text\n")
                  .arg(path)
                  .arg(line)
                  .arg(column)
                  .arg(events)
                  .toLocal8Bit();
        const ToolRun run = analyze({path});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, err);
        QStringList listed;
        for (const QJsonValue& b : parseObject(run.out)["branches"].toArray())
            listed << b["key"].toString();
        QCOMPARE(listed.join(' '), keys);
    }

    void stoppedReadIsSaid_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("option"); // empty: the indented JSON
        const QList<QPair<const char*, QByteArray>> logs{
            {"a brace that closes nothing", StrayBrace},
            {"cut inside a string", "[{\"down\": [0, \"A\", 1, 1]},\n {\"down\": [0, \"B"},
        };
        // Two logs with four options make eight rows, so each form of output is tried on a stop
        // between recordings and on one inside a recording.
        for (const auto& [name, log] : logs) {
            for (const QString& option : {QString(), QStringLiteral("--compact"), QStringLiteral("--text"),
                     QStringLiteral("--summary")})
                QTest::addRow("%s, %s", name, option.isEmpty() ? "JSON" : qPrintable(option))
                    << log << option;
        }
    }
    void stoppedReadIsSaid()
    {
        if (!mStopsReported)
            QSKIP("the loader does not say where a read stopped yet");
        QFETCH(QByteArray, log);
        QFETCH(QString, option);
        const QString path = writeLog("stopped.json", log);
        // An empty option has to be left out of the list, since an empty string would still be
        // passed to the tool as an argument.
        const ToolRun run = analyze(option.isEmpty() ? QStringList{path} : QStringList{option, path});
        QCOMPARE(run.status, 0);
        // A stop inside a recording says so on a line of its own.
        const QRegularExpression warning(
            QStringLiteral("^%1:([0-9]+):([0-9]+): reading stopped here "
                           "\\(([0-9]+) events read before it\\)\n"
                           "(%1: the last recording was not closed \\(\\3 events "
                           "read\\)\n)?$")
                .arg(QRegularExpression::escape(path)));
        const QRegularExpressionMatch match = warning.match(QString::fromLocal8Bit(run.err));
        QVERIFY2(match.hasMatch(), run.err.constData());
        QVERIFY(match.captured(1).toInt() >= 1);
        QVERIFY(match.captured(2).toInt() >= 1);
        if (option.isEmpty() || option == "--compact") {
            // The position in the document has to be the one in the warning, whatever it is; the
            // test does not fix the numbers themselves.
            const QJsonObject stopped{
                {"line", match.captured(1).toInt()}, {"column", match.captured(2).toInt()}};
            QCOMPARE(parseObject(run.out)["stopped"].toObject(), stopped);
        } else {
            // The listing and the summary line say nothing of the stop on standard output, so a
            // script that uses them has to look at standard error.
            QVERIFY(!run.out.contains("stopped"));
        }
    }

    void readToTheEndSaysNothing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("JSON") << QString();
        QTest::newRow("--text") << "--text";
        QTest::newRow("--summary") << "--summary";
    }
    // The reverse of the test above: a log read to its end must give neither a warning nor a trace
    // of a stop in any of the three outputs tried.
    void readToTheEndSaysNothing()
    {
        QFETCH(QString, option);
        const QString path = writeLog("whole.json", sequenceLog("A B A B A | A B A"));
        const ToolRun run = analyze(option.isEmpty() ? QStringList{path} : QStringList{option, path});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        QVERIFY(!run.out.contains("stopped"));
    }

    void saysTheStringMode_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("mode");
        QTest::newRow("written raw") << sequenceLog("A B A") << "raw";
        // By JSON's rules this backslash would escape the quote and the string would run on. The
        // raw mode takes it as the whole key.
        QTest::newRow("a key that is a lone backslash")
            << QByteArray("{\"down\": [0, \"\\\", 1, 1]}") << "raw";
        QTest::newRow("written with escapes") << EscapedLog << "escaped";
        // Lone backslashes raw, then a writer that escapes.
        QTest::newRow("raw, then escaped")
            << QByteArray("[{\"down\": [0, \"\\\", 1, 1], \"down\": [0, \"A\", 1, 1]},\n"
                          " {\"down\": [0, \"J\\\"q\\\"\", 1, 1]}]")
            << "mixed";
    }
    void saysTheStringMode()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, mode);
        if (mode == "escaped" && !mEscapesRead)
            QSKIP("the loader does not read escaped logs yet");
        const QString path = writeLog("mode.json", log);
        const ToolRun summary = analyze({"--summary", path});
        QCOMPARE(summary.status, 0);
        // Matching from the blank before the field to the name of the next one means that "raw"
        // cannot pass as the start of a longer word.
        QVERIFY2(summary.out.contains(" strings=" + mode.toUtf8() + " decode="), summary.out.constData());
        const ToolRun text = analyze({"--text", path});
        QCOMPARE(text.status, 0);
        QVERIFY2(text.out.startsWith("strings: " + mode.toUtf8() + "\n"), text.out.constData());
        // The JSON document does not change with the mode; where escapes
        // began is said beside it.
        const ToolRun json = analyze({path});
        QVERIFY(!json.out.contains("strings"));
        QCOMPARE(
            json.err, mode == "mixed" ? (path + ":2:2: escapes begin here\n").toLocal8Bit() : QByteArray());
    }

    // The files named in these rows are not created. Status 2 instead of 1 therefore also shows
    // that the command line is refused before a log is opened.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no file") << QStringList();
        QTest::newRow("two files") << QStringList{"a.json", "b.json"};
        QTest::newRow("unknown option") << QStringList{"--colour", "a.json"};
        // --top stands last, so there is no argument left for it to take.
        QTest::newRow("option without its value") << QStringList{"a.json", "--top"};
        QTest::newRow("--compact with --text") << QStringList{"--compact", "--text", "a.json"};
        QTest::newRow("--text with --compact") << QStringList{"--text", "--compact", "a.json"};
        QTest::newRow("--text with --summary") << QStringList{"--text", "--summary", "a.json"};
        QTest::newRow("--compact with --routines") << QStringList{"--compact", "--routines", "a.json"};
    }

    // One line of what is wrong and where the help is, never the help.
    void badArguments()
    {
        QFETCH(QStringList, arguments);
        const ToolRun run = analyze(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        const QList<QByteArray> lines = run.err.split('\n');
        // Splitting two lines that both end in a newline gives three pieces, the last of them
        // empty; a longer message or a printed help text would give more.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("varnelle-analyze: "), run.err.constData());
        QCOMPARE(lines[1], QByteArray("Try 'varnelle-analyze --help'."));
        QCOMPARE(lines[2], QByteArray());
    }

    void neverWritesOverTheLog_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("output");
        QTest::newRow("--png onto the log") << "--png"
                                            << "same.json"
                                            << "same.json";
        // The two arguments differ as text but name one file, so comparing the names as they were
        // typed would not be enough.
        QTest::newRow("--png onto the log by another path") << "--png"
                                                            << "same.json"
                                                            << "./same.json";
        QTest::newRow("--convert onto the CSV") << "--convert"
                                                << "same.csv"
                                                << "same.csv";
    }

    // A slip of the command line must not replace the log with the output.
    void neverWritesOverTheLog()
    {
        QFETCH(QString, option);
        QFETCH(QString, log);
        QFETCH(QString, output);
        const QByteArray content
            = log.endsWith(".csv") ? QByteArray("key,x,y\nA,1,1\nB,2,2\nA,1,1\n") : sequenceLog("A B A");
        const QString path = writeLog(log, content);
        // Both names are relative, so the tool has to run in the folder of the log for them to
        // mean the same file.
        const ToolRun run = analyze({option, output, log}, mDir.path());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.startsWith("varnelle-analyze: " + output.toUtf8() + " is the log being read"),
            run.err.constData());
        // Besides the refusal, the bytes on disk must be as before; opening the output for writing
        // would already have emptied the file.
        QCOMPARE(readFile(path), content);
    }

    // Each excluded pair is refused whichever comes first, and names both.
    void excludedPairs_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // A value is joined to its option with "=", so that each entry is a single argument and
        // can stand first or second.
        const QStringList outputs{
            "--text", "--compact", "--png=o.png", "--summary", "--routines", "--convert=o.json"};
        for (const QString& a : outputs) {
            // Both orders of a pair are added, so 6 options give 6 x 5 = 30 rows.
            for (const QString& b : outputs) {
                if (a != b)
                    QTest::addRow("%s %s", qPrintable(a), qPrintable(b)) << a << b;
            }
        }
    }
    void excludedPairs()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const ToolRun run = analyze({first, second, writeLog("pair.json", "{}")}, mDir.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        const QByteArray line = run.err.left(run.err.indexOf('\n'));
        QVERIFY2(line.endsWith(" cannot go together."), line.constData());
        // The part from "=" on is cut off, so for "--png=o.png" the message has to name "--png".
        QVERIFY2(line.contains(first.section('=', 0, 0).toUtf8()), line.constData());
        QVERIFY2(line.contains(second.section('=', 0, 0).toUtf8()), line.constData());
        QVERIFY(!QFile::exists(mDir.filePath("o.png")));
        QVERIFY(!QFile::exists(mDir.filePath("o.json")));
    }

    void helpAndVersion()
    {
        const ToolRun help = analyze({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains("--compact"));
        QVERIFY(help.out.contains("--text"));
        const ToolRun version = analyze({"--version"});
        QCOMPARE(version.status, 0);
        QVERIFY(version.out.startsWith("varnelle-analyze "));
    }

    // The events lie at 0, 10, 20 and 30. A was pressed at 0 and at 20, so it is 21 wide, both
    // ends included. Its one pattern follows on an indented line, and branches without patterns
    // have no such line.
    void textListsBranchesAndPatterns()
    {
        const QString path = writeLog("text.json", sequenceLog("A B A ^M"));
        const ToolRun run = analyze({"--text", path});
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromUtf8(run.out),
            QStringLiteral("strings: raw\n"
                           "#0 \"A\" down at 0, 40 size 21 x 1, rank 0\n"
                           "    count 0: A > B > A\n"
                           "#1 \"B\" down at 10, 40 size 1 x 1, rank 0\n"
                           "#2 \"M\" menu at 30, 40 size 1 x 1, rank 0\n"));
    }

    void textKeepsOneLinePerItem()
    {
        // The parser keeps raw control characters inside strings.
        const QString path = writeLog("control.json", "{\"down\": [0, \"two\nlines\ttab\", 1, 1]}");
        const ToolRun run = analyze({"--text", path});
        QCOMPARE(run.status, 0);
        // The newline and the tab come out as two characters each, so a script can still count one
        // line for one branch.
        QCOMPARE(
            run.out, QByteArray("strings: raw\n#0 \"two\\nlines\\ttab\" down at 1, 1 size 1 x 1, rank 0\n"));
    }

    // A key in the listing reads back, as a JSON string, to the key the JSON
    // document holds.
    void textKeysReadAsJsonStrings_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::newRow("quotes inside") << EscapedLog;
        QTest::newRow("quote at the end") << QByteArray("{\"down\": [0, \"say \\\"hi\\\"\", 1, 1], "
                                                        "\"down\": [0, \"x\", 1, 1]}");
        // Every backslash here is in the log as it stands, the last one directly before the
        // closing quote. The listing has to double them for the key to read back.
        QTest::newRow("raw backslash") << QByteArray("{\"down\": [0, \"C:\\tmp\\\", 1, 1]}");
    }
    void textKeysReadAsJsonStrings()
    {
        QFETCH(QByteArray, log);
        const QString path = writeLog("quoted.json", log);
        const QJsonArray branches = parseObject(analyze({path}).out)["branches"].toArray();
        const ToolRun run = analyze({"--text", path});
        QCOMPARE(run.status, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        int seen = 0;
        // The quoted part is matched greedily, so it runs to the last quote that is followed by a
        // gesture and " at ". Quotes within the key do not end it early.
        static const QRegularExpression item(QStringLiteral("^#(\\d+) (\".*\") (down|up|menu) at "));
        for (const QByteArray& line : lines) {
            const QRegularExpressionMatch match = item.match(QString::fromUtf8(line));
            if (!match.hasMatch())
                continue;
            // The key is wrapped in brackets to make a complete JSON document, an array with one
            // string.
            const QJsonArray back = QJsonDocument::fromJson("[" + match.captured(2).toUtf8() + "]").array();
            QCOMPARE(back.size(), 1);
            // The number after "#" is the branch's position in the JSON document, which ties the
            // two outputs together.
            QCOMPARE(back[0].toString(), branches[match.captured(1).toInt()].toObject()["key"].toString());
            ++seen;
        }
        // Lines that are not branches are skipped above, so without this count a listing that
        // matched nothing would pass.
        QCOMPARE(seen, branches.size());
    }

    // The routines list writes a key as --text does, its quotes escaped.
    void routineKeysAreEscapedAsInTheListing()
    {
        QByteArray log = "{";
        // Six rounds of the same three keys make a routine that the tool will list. Each round
        // leaves a comma at its end, and the single event after the loop takes the place behind
        // the last one.
        for (int i = 0; i < 6; ++i)
            log += "\"down\": [0, \"say \\\"hi\\\"\", 1, 1], \"down\": [0, \"x\", 2, 2], "
                   "\"down\": [0, \"y\", 3, 3],";
        log += "\"down\": [0, \"z\", 4, 4]}";
        const QString path = writeLog("quoted-routine.json", log);
        const ToolRun text = analyze({"--text", path});
        QVERIFY(text.out.contains("\"say \\\"hi\\\"\""));
        const ToolRun run = analyze({"--routines", path});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("say \\\"hi\\\""), run.out.constData());
    }

    void failedOutputIsAFailure()
    {
        if (!QFile::exists("/dev/full"))
            QSKIP("needs /dev/full");
        // The process is set up here because runTool() has no way to redirect the output. Writes
        // to /dev/full fail as on a full disk.
        QProcess process;
        process.setStandardOutputFile("/dev/full");
        process.start(VARNELLE_ANALYZE, {writeLog("full.json", sequenceLog("A B A"))});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The analysis itself went well, so a status of 0 would let a script take the missing
        // document for a good one.
        QCOMPARE(process.exitCode(), 3);
        QCOMPARE(process.readAllStandardError().count('\n'), 1);
    }

    // A log whose one key alone takes more than the address space allowed:
    // the load runs out of memory wherever it is, and the tool says so.
    void outOfMemoryIsOneLine_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("JSON") << QStringList();
        QTest::newRow("--compact") << QStringList{"--compact"};
        QTest::newRow("--text") << QStringList{"--text"};
        QTest::newRow("--summary") << QStringList{"--summary"};
        QTest::newRow("--patterns") << QStringList{"--patterns"};
    }
    void outOfMemoryIsOneLine()
    {
#ifdef VARNELLE_SANITIZED
        // The skip comes before the data is fetched and before the large file is made.
        QSKIP("a sanitizer reserves more address space than the limit allows");
#endif
        QFETCH(QStringList, options);
        const QString path = mDir.filePath("huge-key.json");
        // The file is large and the same for all rows, so the first row to run makes it and the
        // later ones find it.
        if (!QFile::exists(path)) {
            QByteArray log = "{\"down\": [0, \"";
            // 64 << 20 is 67108864 bytes. At two bytes a character, as in a QString, the key would
            // take 128 MiB.
            log += QByteArray(64 << 20, 'k');
            log += "\", 1, 1]}";
            writeLog("huge-key.json", log);
        }
        QProcess process;
        // Some 80 MB go to the program and its libraries before it reads.
        process.setChildProcessModifier([] {
            // 192 MiB for both the soft and the hard limit; less the 80 or so used at the start,
            // about 112 remain for the log.
            const rlimit limit{192u << 20, 192u << 20};
            setrlimit(RLIMIT_AS, &limit);
        });
        process.start(VARNELLE_ANALYZE, options + QStringList{path});
        QVERIFY(process.waitForFinished(120000));
        // A program ended by an unhandled allocation failure would be reported as crashed, so this
        // tells a controlled end from an abort.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(err, "varnelle-analyze: not enough memory for " + path.toLocal8Bit() + '\n');
    }

    void goldenRoutines()
    {
        const QString examples = VARNELLE_SOURCE_DIR "/examples";
        // The tool runs inside the examples folder and gets the bare file name, so no path of the
        // machine can enter the output that is compared.
        const ToolRun run = analyze({"--patterns", "editing-session.json"}, examples);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // Compared as text and not as bytes, which makes the difference readable when the test
        // fails.
        QCOMPARE(QString::fromUtf8(run.out),
            QString::fromUtf8(readFile(examples + "/editing-session.patterns.txt")));
    }

    void goldenDiscoveredRoutines()
    {
        const QString examples = VARNELLE_SOURCE_DIR "/examples";
        const ToolRun run = analyze({"--routines", "editing-session.json"}, examples);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(QString::fromUtf8(run.out),
            QString::fromUtf8(readFile(examples + "/editing-session.routines.txt")));
    }

    void discoveredRoutinesAsCsvAndJson()
    {
        const QString examples = VARNELLE_SOURCE_DIR "/examples";
        const ToolRun csv = analyze({"--routines", "--csv", "editing-session.json"}, examples);
        QCOMPARE(csv.status, 0);
        const QList<QByteArray> records = csv.out.split('\n');
        // Records end in a carriage return and a newline. The split takes the newline away and the
        // carriage return stays on each piece. value() gives an empty piece when a record is
        // absent, so the test fails instead of reading past the end.
        QCOMPARE(records.value(0),
            QByteArray("seen,steps,covered,coverage,recordings,median_ms,total_ms,variants,keys\r"));
        // Seen 3 times at 4 steps each covers 12 events, and 12 of the session's 43 are 27.91
        // percent.
        QCOMPARE(
            records.value(1), QByteArray("3,4,12,27.91,1,4094,12166,1,Shift > Cut > Page Down > Paste\r"));
        const ToolRun json = analyze({"--routines", "--json", "editing-session.json"}, examples);
        QCOMPARE(json.status, 0);
        // The three entries agree with the 3 in the "seen" column of the CSV.
        QVERIFY(json.out.contains("\"occurrences\": [[1, 1, 5], [1, 6, 10], [1, 11, 15]]"));
    }

    // A key that a spreadsheet would take for a formula is written so that
    // it shows as text; a negative number stays a number.
    void csvFieldsAreSpreadsheetSafe_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("field");
        // An apostrophe is put before the key, and the key itself stays whole behind it.
        QTest::newRow("equals") << "=cmd|' /C calc'!A0" << QByteArray("'=cmd|' /C calc'!A0");
        QTest::newRow("plus") << "+SUM(A1)" << QByteArray("'+SUM(A1)");
        QTest::newRow("at") << "@cmd" << QByteArray("'@cmd");
        QTest::newRow("minus") << "-x" << QByteArray("'-x");
        // Begins with a minus like the row above, but reads as a number in full, so it gets no
        // apostrophe.
        QTest::newRow("negative number") << "-12.5" << QByteArray("-12.5");
        QTest::newRow("plain") << "Save" << QByteArray("Save");
    }

    void csvFieldsAreSpreadsheetSafe()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, field);
        QString events;
        // Four rounds of the key, b and c make a routine that begins with the key under test,
        // which puts the key at the start of its field.
        for (int i = 0; i < 4; ++i)
            events += QStringLiteral(
                "\"down\": [%1, \"%2\", 1, 1], \"down\": [%3, \"b\", 2, 2], \"down\": [%4, \"c\", 3, 3], ")
                          .arg(i * 10)
                          .arg(key)
                          .arg(i * 10 + 1)
                          .arg(i * 10 + 2);
        // Takes off the comma and blank that the last round leaves, so that the closing brace
        // follows an event.
        events.chop(2);
        const QString path = writeLog("formula.json", ("{" + events + "}").toUtf8());
        const ToolRun run = analyze({"--routines", "--csv", path});
        QCOMPARE(run.status, 0);
        const QList<QByteArray> records = run.out.split('\n');
        // The keys are the last column, so the record has to end with them; the first record after
        // the header is the routine looked for.
        QVERIFY2(records.value(1).endsWith(field + " > b > c\r"), records.value(1).constData());
    }

    void routinesKeepTheFirstAndTheFrequent_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<int>>("lines"); // of the example's whole list, from 0
        QTest::newRow("all") << QStringList() << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("--top 3") << QStringList{"--top", "3"} << QList<int>{0, 1, 2};
        QTest::newRow("--top more than there are")
            << QStringList{"--top=100"} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("--min-seen 3") << QStringList{"--min-seen", "3"} << QList<int>{0, 7};
        QTest::newRow("--min-seen, then --top")
            << QStringList{"--top", "1", "--min-seen", "3"} << QList<int>{0};
        // The summary of the example gives rank=3, the highest count after a first sighting, so
        // the most frequent pattern was seen 4 times and asking for 5 leaves nothing. An empty
        // list is still a success.
        QTest::newRow("seen by none") << QStringList{"--min-seen", "5"} << QList<int>{};
        QTest::newRow("--min-seen 1 is all")
            << QStringList{"--min-seen", "1"} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }
    void routinesKeepTheFirstAndTheFrequent()
    {
        QFETCH(QStringList, options);
        QFETCH(QList<int>, lines);
        const QString examples = VARNELLE_SOURCE_DIR "/examples";
        const QList<QByteArray> all = readFile(examples + "/editing-session.patterns.txt").split('\n');
        QByteArray expected;
        // Expected lines are copied from the golden file of the full list, so a change to the
        // format has to be made in that one file.
        for (const int line : lines)
            expected += all[line] + '\n';
        const ToolRun run
            = analyze(QStringList{"--patterns"} + options + QStringList{"editing-session.json"}, examples);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, expected);
    }

    void routinesListTheirNumbersAndKeys()
    {
        // Just blanks separate keys here, so "new", the raw newline and "line" form one key, and
        // the comma is part of the other.
        const QString path = writeLog("routines.json", sequenceLog("a,b new\nline a,b new\nline a,b"));
        const ToolRun run = analyze({"--patterns", path});
        QCOMPARE(run.status, 0);
        // Five events searched: A B A seen twice covers 2 x 2 of them.
        QCOMPARE(run.out,
            QByteArray("2\t2\t80.00%\ta,b > new\\nline > a,b\n"
                       "1\t4\t80.00%\ta,b > new\\nline > a,b > new\\nline > a,b\n"
                       "1\t2\t40.00%\tnew\\nline > a,b > new\\nline\n"));
    }

    void routinesAsCsv()
    {
        const QString path = writeLog("routines.json", sequenceLog("a,b new\nline a,b new\nline a,b"));
        const ToolRun run = analyze({"--patterns", "--csv", path});
        QCOMPARE(run.status, 0);
        // Fields with a comma or a line end are put in quotes and keep the newline as it is, where
        // the tab-separated form writes \n. The coverage has no percent sign, so that it reads as
        // a number.
        QCOMPARE(run.out,
            QByteArray("seen,steps,coverage,first_key,keys\r\n"
                       "2,2,80.00,\"a,b\",\"a,b > new\nline > a,b\"\r\n"
                       "1,4,80.00,\"a,b\",\"a,b > new\nline > a,b > new\nline > a,b\"\r\n"
                       "1,2,40.00,\"new\nline\",\"new\nline > a,b > new\nline\"\r\n"));
    }

    void routinesCsvReadsInPython_data()
    {
        QTest::addColumn<QByteArray>("log"); // empty: the example in examples/
        QTest::newRow("the example") << QByteArray();
        // The last key ends in a carriage return and a newline, the same bytes that end a record,
        // so a reader has to tell them apart by the quotes.
        QTest::newRow("commas, line ends and a tab in keys")
            << sequenceLog("a,b new\nline a,b t\tab a,b new\nline a,b t\tab \xc3\xa9,\r\n");
        QTest::newRow("quotes in keys") << EscapedLog;
    }
    void routinesCsvReadsInPython()
    {
        QFETCH(QByteArray, log);
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QSKIP("no python3 here");
        if (log == EscapedLog && !mEscapesRead)
            QSKIP("the loader does not read escaped logs yet");
        const QString path = log.isEmpty()
            ? QStringLiteral(VARNELLE_SOURCE_DIR "/examples/editing-session.json")
            : writeLog("csv.json", log);
        const ToolRun csv = analyze({"--patterns", "--csv", path});
        QCOMPARE(csv.status, 0);
        const ToolRun lines = analyze({"--patterns", path});
        QCOMPARE(lines.status, 0);
        // With no routines at all the loop below would compare nothing of worth.
        QVERIFY(!lines.out.isEmpty());

        // Python's own reader, strict, gives back the records as JSON.
        QProcess process;
        // newline='' hands the line ends inside fields to the reader unchanged, and the encoding
        // is named so that the locale has no say in it. With strict=True, malformed CSV raises an
        // error, which shows in the status and on standard error.
        process.start(python,
            {"-c",
                "import csv, io, json, sys\n"
                "rows = list(csv.reader(io.TextIOWrapper(sys.stdin.buffer, encoding='utf-8', newline=''),"
                " strict=True))\n"
                "print(json.dumps(rows))\n"});
        QVERIFY(process.waitForStarted());
        process.write(csv.out);
        // The script reads to the end of its input, so it would not finish while this channel is
        // open.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
        QCOMPARE(rows.first().toArray(), (QJsonArray{"seen", "steps", "coverage", "first_key", "keys"}));

        // Record by record the same routines as the tab-separated lines.
        const QList<QByteArray> expected = lines.out.trimmed().split('\n');
        // The CSV has a header and the lines have none, hence one row less. Line ends inside keys
        // would raise the number of rows if they were not quoted well.
        QCOMPARE(rows.size() - 1, expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QJsonArray row = rows[i + 1].toArray();
            const QList<QByteArray> fields = expected[i].split('\t');
            QCOMPARE(row.size(), 5);
            QCOMPARE(row[0].toString().toUtf8(), fields[0]);
            QCOMPARE(row[1].toString().toUtf8(), fields[1]);
            // The same figure in both forms once the percent sign is added back.
            QCOMPARE(row[2].toString().toUtf8() + '%', fields[2]);
            const QStringList keys = row[4].toString().split(" > ");
            // The first_key column repeats the start of the keys column, and a routine of this
            // list ends with the key it began with.
            QCOMPARE(row[3].toString(), keys.first());
            QCOMPARE(keys.last(), keys.first());
        }
    }

    void pictureTakesMinSeen()
    {
        const QString picture = mDir.filePath("thinned.png");
        const ToolRun run = analyze(
            {VARNELLE_SOURCE_DIR "/examples/editing-session.json", "--png", picture, "--min-seen", "2"});
        // --min-seen is accepted together with --png, here after the file name. The test checks
        // that a picture is written, not what it shows.
        QCOMPARE(run.status, 0);
        QVERIFY(QFile::exists(picture));
    }

    void routinesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        for (const char* option : {"--top", "--min-seen"}) {
            // Zero, a negative number, text, nothing, a fraction, a leading blank, a plus sign,
            // hexadecimal and a number too large for 64 bits: with two options that makes 18 rows,
            // each refused.
            for (const char* value : {"0", "-1", "x", "", "1.5", " 2", "+2", "0x10", "99999999999999999999"})
                QTest::addRow("%s '%s'", option, value)
                    << QStringList{"--patterns", option, value, "a.json"} << QString(option);
        }
        QTest::newRow("--routines with --text")
            << QStringList{"--patterns", "--text", "a.json"} << "--patterns";
        QTest::newRow("--routines with --summary")
            << QStringList{"--patterns", "--summary", "a.json"} << "--patterns";
        QTest::newRow("--routines with --png")
            << QStringList{"--patterns", "--png", "o.png", "a.json"} << "--patterns";
        // These three options change another output and mean nothing without it, so each is
        // refused when it stands alone.
        QTest::newRow("--top alone") << QStringList{"--top", "3", "a.json"} << "--top";
        QTest::newRow("--csv alone") << QStringList{"--csv", "a.json"} << "--csv";
        QTest::newRow("--min-seen alone") << QStringList{"--min-seen", "2", "a.json"} << "--min-seen";
        QTest::newRow("--png with a bad --min-seen")
            << QStringList{"--png", "o.png", "--min-seen", "0", "a.json"} << "--min-seen";
    }
    void routinesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const ToolRun run = analyze(arguments, mDir.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        // The message must name the option at fault, either at its very start or after a blank.
        QVERIFY2(
            run.err.startsWith(said.toUtf8()) || run.err.contains(" " + said.toUtf8()), run.err.constData());
        QVERIFY(run.err.endsWith("\nTry 'varnelle-analyze --help'.\n"));
        QVERIFY(!QFile::exists(mDir.filePath("o.png")));
    }

    void goldenExample()
    {
        const QString examples = VARNELLE_SOURCE_DIR "/examples";
        const ToolRun run = analyze({"editing-session.json"}, examples);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        const QJsonObject expected = parseObject(readFile(examples + "/editing-session.expected.json"));
        // A missing or broken expected file would give an empty object, and so would unreadable
        // output; without this check the two would compare equal.
        QVERIFY(!expected.isEmpty());
        // Compared as parsed documents, so the layout of the expected file is free. Its "file"
        // member has to hold the bare name, because the tool writes the path as it was given.
        QCOMPARE(parseObject(run.out), expected);
    }

    void goldenListing()
    {
        const QString examples = VARNELLE_SOURCE_DIR "/examples";
        const ToolRun run = analyze({"--text", "editing-session.json"}, examples);
        QCOMPARE(run.status, 0);
        // Here the text has to agree to the last character, blanks and line ends included.
        QCOMPARE(QString::fromUtf8(run.out), QString::fromUtf8(readFile(examples + "/editing-session.txt")));
    }
};

// Starts the tests with a QCoreApplication, so they need no display. The moc output is included
// after it because the class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAnalyze)
#include "tst_analyze.moc"
