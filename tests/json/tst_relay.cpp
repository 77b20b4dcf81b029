// A reader behind the relay must see exactly the calls, arguments and
// valueCount() it sees straight from the parser, and its failures must come
// back to the parsing thread.

#include "json/parser.h"
#include "json/reader.h"
#include "json/relay.h"
#include "json/stack.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <new>

namespace {

// A null QString and an empty one compare equal in Qt, so the two are written differently here.
// Otherwise a missing key turned into an empty one would pass the comparison of the call lists.
QString shown(const QString& text)
{
    return text.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + text + QLatin1Char('"');
}

// Writes down every call as a line; pushes itself at every container, as
// the nest reader does. Throws bad_alloc at call number mThrowAt.
class Recorder : public json::Reader
{
public:
    void beginObject(json::Stack& stack, const QString& key) override
    {
        // The line is noted before the push, so the count is the one the reader was handed, and a
        // throw from note() leaves this reader unpushed.
        note(QStringLiteral("{ %1 #%2").arg(shown(key)).arg(stack.valueCount()));
        stack.pushReader(this);
    }
    void endObject(json::Stack& stack) override { note(QStringLiteral("} #%1").arg(stack.valueCount())); }
    void beginArray(json::Stack& stack, const QString& key) override
    {
        note(QStringLiteral("[ %1 #%2").arg(shown(key)).arg(stack.valueCount()));
        stack.pushReader(this);
    }
    void endArray(json::Stack& stack) override { note(QStringLiteral("] #%1").arg(stack.valueCount())); }
    void stringValue(json::Stack& stack, const QString& key, const QString& value) override
    {
        note(QStringLiteral("s %1 %2 #%3").arg(shown(key), shown(value)).arg(stack.valueCount()));
    }
    void numberValue(json::Stack& stack, const QString& key, double value) override
    {
        // Seventeen significant digits tell any two different doubles apart, so a value changed on
        // its way shows up in the text.
        note(QStringLiteral("n %1 %2 #%3").arg(shown(key)).arg(value, 0, 'g', 17).arg(stack.valueCount()));
    }
    // Counted like the other calls: its place in the order is compared too, and it uses up a call
    // number for mThrowAt.
    void released() override { note(QStringLiteral("released")); }
    bool flatArrays() const override { return true; }
    void flatEvent(json::Stack& stack, const QString& arrayKey, double n0, const QString& text, double n1,
        double n2) override
    {
        // These numbers get arg()'s default of six significant digits, enough to write the indexes
        // up to 49999 used below in full.
        note(QStringLiteral("flat %1 %2 %3 %4 %5 #%6")
                 .arg(shown(arrayKey))
                 .arg(n0)
                 .arg(shown(text))
                 .arg(n1)
                 .arg(n2)
                 .arg(stack.valueCount()));
    }

    QStringList mCalls;
    // The default of -1 never equals a list size, so a Recorder throws only when a test sets this.
    int mThrowAt = -1;

private:
    void note(const QString& call)
    {
        // Checked before the append, so the list holds exactly mThrowAt lines after the throw:
        // with 10, ten calls are recorded and the eleventh throws. A further call would throw
        // again, as the size no longer changes.
        if (mCalls.size() == mThrowAt)
            throw std::bad_alloc();
        mCalls << call;
    }
};

struct Outcome
{
    bool mDone = false;
    QStringList mCalls;
};

// The yardstick: the parser calls the Recorder itself, with no relay between them.
Outcome direct(const QString& text, json::StringMode mode)
{
    Recorder recorder;
    json::Parser parser;
    parser.setStringMode(mode);
    Outcome outcome;
    outcome.mDone = parser.parse(text, &recorder);
    outcome.mCalls = recorder.mCalls;
    return outcome;
}

Outcome relayed(const QString& text, json::StringMode mode)
{
    Recorder recorder;
    json::Parser parser;
    parser.setStringMode(mode);
    Outcome outcome;
    {
        // Declared after the recorder and in a scope of its own, so the relay is gone before the
        // recorder's list is read and before the recorder itself is destroyed.
        json::Relay relay(&recorder);
        outcome.mDone = parser.parse(text, relay.front());
        // Called even when parse() returned false, because the calls made before the parse error
        // must match as well.
        relay.finish();
    }
    outcome.mCalls = recorder.mCalls;
    return outcome;
}

// Pieces that make every call, empty and missing keys, escapes and flat
// arrays where they count as events and where they do not.
QString randomText(QRandomGenerator& random)
{
    static const QStringList pieces{"{", "}", "[", "]", ":", ",", " ", "\n", "\"down\"", "\"up\"", "\"k\"",
        "\"\"", "\"a\\\"b\"", "\"\\u00e9\"", "12", "-0", "3.25", "1e5", "true", "null", "x", "[1,\"K\",2,3]",
        "[ 4 , \"L\" , 5.5 , 6 ]", "[1,\"\",2,3]", "[1,\"K\",2]", "\"down\":[7,\"M\",8,9]",
        "{\"up\":[1,\"U\",1,1]}"};
    QString text;
    // The upper bound is exclusive, so a text has 1 to 59 pieces. Most such texts are malformed,
    // which puts the failing parses to the test too.
    const int n = random.bounded(1, 60);
    for (int i = 0; i < n; ++i)
        text += pieces[random.bounded(pieces.size())];
    return text;
}

} // namespace

// Lets QTest hold the mode in a data column. The macro has to stand at global scope, outside the
// unnamed namespace, and before the first use of the type.
Q_DECLARE_METATYPE(json::StringMode)

class TestRelay : public QObject
{
    Q_OBJECT

private slots:
    void sameCallsAsTheParser_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<json::StringMode>("mode");
        const json::StringMode raw = json::StringMode::Raw;
        QTest::newRow("a log") << QStringLiteral(
            R"([{"user": "u", "session": 1, "down": [225, "Redo", 191, 41], "up": [3, "W", 1.5, 2]}])")
                               << raw;
        QTest::newRow("nested objects and arrays")
            << QStringLiteral(R"({"a": {"b": [1, [2, {"c": "d"}], "e"]}, "f": [[], {}]})") << raw;
        QTest::newRow("empty and missing keys")
            << QStringLiteral(R"({"": 1, "": "", "k": [1, "", 2, 3], "x"})") << raw;
        QTest::newRow("escapes decoded")
            << QStringLiteral("{\"k\\\"ey\": \"v\\u00e9\\n\", \"down\": [1, \"K\\\\\", 2, 3]}")
            << json::StringMode::Escaped;
        QTest::newRow("cut off") << QStringLiteral(R"([{"down": [1, "K", 2, 3], "up": [1, "K")") << raw;
        QTest::newRow("stray closing bracket") << QStringLiteral(R"({"down": [1, "K", 2, 3]}]})") << raw;
        // Longer than a batch, and so many calls that the parse must wait
        // for the player.
        QTest::newRow("a text longer than a batch")
            << QStringLiteral(R"({"k": "%1", "down": [1, "%1", 2, 3]})")
                   .arg(QString(100000, QLatin1Char('t')))
            << raw;
        // The fields vary with the index, so a swapped, lost or repeated object shows: for i = 8
        // the array is [8, "K1", 8, 4].
        QString many = QStringLiteral("[");
        for (int i = 0; i < 50000; ++i)
            many += QStringLiteral(R"({"down": [%1, "K%2", %3, 4]},)").arg(i).arg(i % 7).arg(i % 13);
        // Each object leaves a comma behind it, and the final 0 gives the last one a value to
        // precede.
        QTest::newRow("many batches") << many + QStringLiteral("0]") << raw;
    }
    void sameCallsAsTheParser()
    {
        QFETCH(QString, text);
        QFETCH(json::StringMode, mode);
        const Outcome want = direct(text, mode);
        const Outcome got = relayed(text, mode);
        QCOMPARE(got.mDone, want.mDone);
        QCOMPARE(got.mCalls, want.mCalls);
    }

    void sameCallsOnRandomText()
    {
        // A fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
        QRandomGenerator random(20261219);
        for (int i = 0; i < 2000; ++i) {
            const QString text = randomText(random);
            const Outcome want = direct(text, json::StringMode::Raw);
            const Outcome got = relayed(text, json::StringMode::Raw);
            if (got.mDone != want.mDone || got.mCalls != want.mCalls)
                QFAIL(qPrintable(text));
        }
    }

    // Early and late in a long text: the failure reaches the parsing thread
    // either at a later hand-over or at finish(), and the calls before it
    // were played in order.
    void readerFailureComesBack_data()
    {
        QTest::addColumn<int>("throwAt");
        QTest::newRow("first call") << 0;
        QTest::newRow("early") << 10;
        // Each of the 50000 objects makes at least three calls, for its start, its array and its
        // end, so there are over 150000 and this one falls near the end.
        QTest::newRow("late") << 149990;
    }
    void readerFailureComesBack()
    {
        QFETCH(int, throwAt);
        QString text = QStringLiteral("[");
        for (int i = 0; i < 50000; ++i)
            text += QStringLiteral(R"({"down": [%1, "K", 1, 2]},)").arg(i);
        text += QStringLiteral("0]");
        Recorder recorder;
        recorder.mThrowAt = throwAt;
        json::Parser parser;
        bool threw = false;
        try {
            // Inside the try, so that unwinding destroys the relay before the handler runs, while
            // the recorder outside it stays readable.
            json::Relay relay(&recorder);
            parser.parse(text, relay.front());
            relay.finish();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        QVERIFY(threw);
        // Equality also shows that nothing was recorded after the throw.
        QCOMPARE(recorder.mCalls.size(), throwAt);
        // A second run without a throw supplies the full list, whose first throwAt lines must be
        // the ones recorded.
        Recorder all;
        json::Parser().parse(text, &all);
        QCOMPARE(recorder.mCalls, all.mCalls.mid(0, throwAt));
    }

    // A load told to stop files nothing more of what it parsed.
    void cancelledRelayDropsWhatItHolds()
    {
        QString text = QStringLiteral("[");
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral(R"({"down": [%1, "K", 1, 2]},)").arg(i);
        text += QStringLiteral("0]");
        Recorder recorder;
        // Set before the relay exists, so no call can slip through first, and declared before it,
        // so the flag outlives the relay that is given its address.
        const std::atomic<bool> cancel{true};
        json::Relay relay(&recorder, &cancel);
        json::Parser parser;
        // Cancelling does not fail the parse: it still runs to the end and reports success.
        QVERIFY(parser.parse(text, relay.front()));
        relay.finish();
        QVERIFY(recorder.mCalls.isEmpty());
    }

    // Destroyed without finish(), as when the parse itself fails: the thread
    // ends, whatever it still held.
    void droppedWithoutFinish()
    {
        Recorder recorder;
        {
            json::Relay relay(&recorder);
            json::Parser parser;
            parser.parse(QStringLiteral(R"([{"down": [1, "K", 2, 3]}])"), relay.front());
        }
        // How much was played before the end depends on timing, so only an upper bound is checked.
        // A destructor that waited forever would show as a hang above.
        QVERIFY(recorder.mCalls.size() <= 9);
    }
};

QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
