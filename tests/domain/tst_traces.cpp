#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/traces.h"

#include <QBuffer>
#include <QStringList>
#include <QTest>

using namespace domain;

namespace {

// Each recording as "NUMBER:KEY/GESTURE@TIME ..." in the order kept, the
// keys by their slot's text and a time that is not a number as "-".
QString describe(const Traces& traces, const Nest& nest)
{
    QStringList recordings;
    for (const TraceRecording& recording : traces.recordings()) {
        QStringList events;
        for (qint64 i = recording.mFirst; i < recording.mFirst + recording.mCount; ++i) {
            const TraceEvent& event = traces.events()[static_cast<size_t>(i)];
            const QString gesture = event.mGesture == GestureDown ? "d"
                : event.mGesture == GestureUp                     ? "u"
                                                                  : "m";
            const QString time = hasTime(event.mTime) ? QString::number(event.mTime) : "-";
            events << nest.branch(event.mSlot)->mKey + "/" + gesture + "@" + time;
        }
        recordings << QString::number(recording.mNumber) + ":" + events.join(' ');
    }
    return recordings.join(" | ");
}

} // namespace

class TestTraces : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void sameNestWithTraces();
};

void TestTraces::order_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("filingThread");
    QTest::addColumn<QString>("expected");

    // Read raw, then again with escapes from the third recording's { on:
    // the raw read's events past that place go, and come again escaped.
    const QByteArray mixed = "[{\"down\": [0, \"\\\", 1, 2], \"down\": [1, \"A\", 3, 4]},\n"
                             " {\"down\": [2, \"\\\", 1, 2], \"down\": [3, \"B\", 3, 4]},\n"
                             " {\"down\": [4, \"J\\\"q\\\"\", 5, 6], \"down\": [5, \"C\", 7, 8]}]\n";
    QTest::newRow("raw, then escaped")
        << mixed << 0 << "0:\\/d@0 A/d@1 | 1:\\/d@2 B/d@3 | 2:J\"q\"/d@4 C/d@5";
    QTest::newRow("raw, then escaped, filing thread")
        << mixed << 1 << "0:\\/d@0 A/d@1 | 1:\\/d@2 B/d@3 | 2:J\"q\"/d@4 C/d@5";
    // Cut off inside its last recording: the complete events count.
    QTest::newRow("cut off") << QByteArray(R"x([{"down":[1,"a",0,0]},{"down":[2,"b",0,0],"down":[3,"c")x")
                             << 0 << "0:a/d@1 | 1:b/d@2";

    const QByteArray plain = R"([{"down":[5,"a",1,2],"up":[6,"a",1,2],"menu":[7,"m",0,0]},
        {"down":["t","b",1,2],"down":[9,"a",1,2]}])";
    QTest::newRow("plain") << plain << 0 << "0:a/d@5 a/u@6 m/m@7 | 1:b/d@- a/d@9";
    QTest::newRow("plain, filing thread") << plain << 1 << "0:a/d@5 a/u@6 m/m@7 | 1:b/d@- a/d@9";
    // The inner object is a recording of its own and closes first; the
    // outer one keeps its events on both sides of it.
    const QByteArray nested = R"({"down":[1,"a",0,0],"x":{"down":[2,"b",0,0]},"down":[3,"c",0,0]})";
    QTest::newRow("nested") << nested << 0 << "1:b/d@2 | 0:a/d@1 c/d@3";
    QTest::newRow("nested, filing thread") << nested << 1 << "1:b/d@2 | 0:a/d@1 c/d@3";
    // Objects without events still take their number.
    QTest::newRow("empty objects") << QByteArray(R"([{},{"y":{}},{"down":[1.5,"a",0,0]}])") << 0
                                   << "3:a/d@1.5";
    // An event whose array holds more than the plain four elements.
    QTest::newRow("long event") << QByteArray(R"({"down":[4,"a",1,2,[9],"z"]})") << 0 << "0:a/d@4";
    QTest::newRow("outside any object") << QByteArray(R"([["x"], {"down":[1,"a",0,0]}])") << 0 << "0:a/d@1";
}

void TestTraces::order()
{
    QFETCH(QByteArray, log);
    QFETCH(int, filingThread);
    QFETCH(QString, expected);
    QBuffer buffer(&log);
    buffer.open(QIODevice::ReadOnly);
    Nest nest;
    Traces traces;
    LoadControl control;
    control.mFilingThread = filingThread;
    control.mThreads = filingThread ? 2 : 0;
    control.mTraces = &traces;
    LogLoader loader;
    const LoadReport report = loader.load(&buffer, nest, control);
    QCOMPARE(report.mOutcome, LoadReport::Loaded);
    QCOMPARE(describe(traces, nest), expected);
    QCOMPARE(qint64(traces.events().size()), report.mEventsRead);
}

// The nest is what it is without traces.
void TestTraces::sameNestWithTraces()
{
    QByteArray log = R"([{"down":[5,"a",1,2],"down":[6,"b",3,4],"down":[7,"a",1,2],"down":[8,"b",3,4],
        "down":[9,"a",1,2]},{"menu":[1,"m",0,0],"down":[2,"a",5,5]}])";
    QBuffer a(&log);
    a.open(QIODevice::ReadOnly);
    QBuffer b(&log);
    b.open(QIODevice::ReadOnly);
    Nest without;
    Nest with;
    Traces traces;
    LoadControl control;
    LogLoader loader;
    loader.load(&a, without, control);
    control.mTraces = &traces;
    loader.load(&b, with, control);
    QCOMPARE(with.count(), without.count());
    for (int i = 0; i < with.count(); ++i) {
        QCOMPARE(with.branch(i)->mKey, without.branch(i)->mKey);
        QCOMPARE(with.branch(i)->patterns().count(), without.branch(i)->patterns().count());
    }
    QCOMPARE(traces.events().size(), size_t(7));
}

QTEST_GUILESS_MAIN(TestTraces)
#include "tst_traces.moc"
