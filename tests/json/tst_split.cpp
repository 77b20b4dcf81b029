// The pre-scan that proposes where a raw text may be cut between two
// top-level objects: every cut it finds, wherever its blocks fall, and
// where it stops trusting the text.

#include "json/split.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Every cut the splitter finds, each asked for from the byte after the last
// one on (a fresh scan each), the text fed in slices of the given size; and
// where it stopped (-1: nowhere).
QList<qint64> cutsOf(const QByteArray& text, qsizetype slice, qint64* unsafe)
{
    QList<qint64> cuts;
    qint64 from = 0;
    for (;;) {
        json::RecordSplitter splitter;
        splitter.lookFrom(from);
        for (qsizetype at = 0; at < text.size(); at += slice)
            splitter.scan(text.constData(), at, qMin(slice, text.size() - at), 0);
        *unsafe = splitter.unsafeAt();
        if (splitter.cut() < 0)
            return cuts;
        cuts << splitter.cut();
        from = splitter.cut() + 1;
    }
}

// The same by a walk of the text byte by byte.
QList<qint64> referenceCuts(const QByteArray& text, qint64* bad, qint64* unsafe)
{
    QList<qint64> cuts;
    bool inString = false;
    int depth = 0;
    int outer = -1;
    *unsafe = -1;
    *bad = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == 0) {
            *bad = i;
            if (*unsafe < 0)
                *unsafe = i;
            break;
        }
        if (c == '"')
            inString = !inString;
        if (inString || (c != '{' && c != '[' && c != '}' && c != ']'))
            continue;
        if (outer < 0)
            outer = c == '{' ? 0 : 1;
        if (c == '{' && depth == outer) {
            qsizetype j = i - 1;
            while (j >= 0 && text[j] == ' ')
                --j;
            if (j >= 0 && text[j] == ',')
                --j;
            while (j >= 0 && text[j] == ' ')
                --j;
            if (j >= 0 && text[j] == '}')
                cuts << i;
        }
        depth += c == '{' || c == '[' ? 1 : -1;
        if (depth < outer && *unsafe < 0)
            *unsafe = i; // the count goes on: a cut past it may be found in its block
    }
    return cuts;
}

} // namespace

class TestSplit : public QObject
{
    Q_OBJECT

private slots:
    void cuts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<qint64>>("cuts");
        // -1: the scan goes to the end; 0: it stops at a cause in the
        // text; 1: at the array's closing bracket, the last byte.
        QTest::addColumn<qint64>("unsafe");
        QTest::newRow("objects in an array")
            << QByteArray(R"([{"a":1}, {"b":[2]},{"c":"}, {"}])") << QList<qint64>{10, 20} << qint64(1);
        QTest::newRow("objects alone")
            << QByteArray("{\"a\":{}} {\"b\":1}\n{}") << QList<qint64>{9, 17} << qint64(-1);
        QTest::newRow("inner objects are no cut")
            << QByteArray(R"({"a":{"x":1},{"y":2}})") << QList<qint64>{} << qint64(-1);
        QTest::newRow("two commas") << QByteArray(R"([{"a":1},,{"b":2}])") << QList<qint64>{} << qint64(1);
        QTest::newRow("a key between")
            << QByteArray(R"({"a":1} "k" {"b":2})") << QList<qint64>{} << qint64(-1);
        QTest::newRow("backslash") << QByteArray(R"([{"a":1},{"b":"\\"},{"c":3}])") << QList<qint64>{9}
                                   << qint64(0);
        QTest::newRow("not UTF-8") << QByteArray("[{\"a\":1},{\"\xc3\"},{\"c\":3}]") << QList<qint64>{9}
                                   << qint64(0);
        QTest::newRow("UTF-8") << QByteArray("[{\"\xc3\xa9\":1},{\"\xf0\x9f\x98\x80\":2},{}]")
                               << QList<qint64>{10, 21} << qint64(1);
        QTest::newRow("a close first") << QByteArray("]{}{}") << QList<qint64>{} << qint64(0);
    }
    void cuts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<qint64>, cuts);
        QFETCH(qint64, unsafe);
        for (const qsizetype slice : {qsizetype(1), qsizetype(3), qsizetype(64), text.size()}) {
            qint64 stopped = -1;
            const QList<qint64> found = cutsOf(text, slice, &stopped);
            QCOMPARE(stopped >= 0, unsafe >= 0);
            // Where it stops, it stops at the block that holds the cause:
            // a byte at a time, every cut before is found.
            if (unsafe != 0 || slice == 1)
                QCOMPARE(found, cuts);
        }
    }

    // Long random texts, so that blocks of 64 bytes and their edges are
    // crossed everywhere: the cuts are those of a walk byte by byte.
    void randomTexts()
    {
        for (quint32 seed = 1; seed <= 200; ++seed) {
            QRandomGenerator random(seed);
            const char pieces[] = "{}[]\", :ab";
            QByteArray text = random.bounded(2) ? "[" : "";
            const int n = 200 + random.bounded(2000);
            for (int i = 0; i < n; ++i)
                text += pieces[random.bounded(int(sizeof pieces) - 1)];
            if (random.bounded(4) == 0)
                text[random.bounded(int(text.size()))] = '\\';
            qint64 unsafe = -1;
            qint64 bad = -1;
            const QList<qint64> expected = referenceCuts(text, &bad, &unsafe);
            qint64 stopped = -1;
            const QList<qint64> found = cutsOf(text, 1 + random.bounded(200), &stopped);
            // The splitter stops at the block of at most 64 bytes that
            // holds the cause: the cuts before that block are found.
            if (unsafe < 0) {
                QCOMPARE(found, expected);
                QCOMPARE(stopped, qint64(-1));
            } else {
                // A count that dips below the objects' level and comes back
                // within one block goes unseen.
                QVERIFY(bad < 0 || (stopped >= 0 && stopped <= bad));
                for (const qint64 cut : found)
                    QVERIFY(expected.contains(cut));
                for (const qint64 cut : expected)
                    QVERIFY(cut >= unsafe - 64 || found.contains(cut));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSplit)
#include "tst_split.moc"
