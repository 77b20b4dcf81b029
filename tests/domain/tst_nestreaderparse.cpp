/*
 * Feeds small JSON event logs through the parser into a NestReader and compares texts made from
 * the filled Nest and from the reader's sequence. The read test has fixed expected strings and
 * holds two readers to them: the plain one and a subclass that declines the flat array path. The
 * other two tests have no expected strings: the subclass is their reference, first on a short log,
 * then on the same log behind a recording of 26000 keys. Readers under comparison get their own
 * Blackboard and Nest, so neither sees the other's keys.
 */
#include "domain/blackboard.h"
#include "domain/nest.h"
#include "domain/nestreader.h"
#include "support/nestdescribe.h"
#include "json/parser.h"

#include <QBuffer>
#include <QStringList>
#include <QTest>

using namespace domain;

namespace {

// The repeated names matter: members are an ordered stream of events, and keeping one value per
// name would lose two of the three downs.
const char* const Example = R"({
  "down": [0, "Save", 120, 40],
  "up": [0, "Save", 120, 40],
  "down": [0, "Edit", 60, 40],
  "down": [0, "Save", 121, 41],
  "menu": [0, "File", 10, 5]
})";

// The reader with every array on the parser's general walk.
class GeneralWalkReader : public NestReader
{
public:
    using NestReader::NestReader;
    // The only difference from the plain reader, so a mismatch between the two points at the flat
    // read.
    bool flatArrays() const override { return false; }
};

// closeOpen: as the loader ends a text cut inside a recording.
QString readWith(NestReader& reader, QByteArray log, bool closeOpen = false)
{
    // The nest is local, so its description is made before the return. The reader must have it
    // before parsing, and finishLoad comes before anything is read from it.
    Nest target;
    reader.setNest(&target);
    QBuffer device(&log);
    device.open(QIODevice::ReadOnly);
    json::Parser parser;
    parser.parse(&device, &reader);
    if (closeOpen)
        reader.closeOpenRecordings();
    reader.finishLoad();
    return describe(target) + " / " + sequenceOf(reader);
}

} // namespace

// The reader on the road the loader takes: a device, the parser, a blackboard.
class TestNestReaderParse : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("nest");
        QTest::addColumn<QString>("sequence");

        // The down and up on Save give a single 0, so five events make the sequence 0 1 0 2. The
        // four numbers after the gesture are position and extent: downs at x 120 and 121 give 120
        // with extent 2, a lone point gives extent 1.
        QTest::newRow("example") << QByteArray(Example)
                                 << "Save/1/120,40,2,2/0-1-0*0 | Edit/1/60,40,1,1/ | File/3/10,5,1,1/"
                                 << "0 1 0 2";
        QTest::newRow("example on one line, BOM first")
            << QByteArray(
                   "\xef\xbb\xbf{\"down\":[0,\"Save\",120,40],\"up\":[0,\"Save\",120,40],"
                   "\"down\":[0,\"Edit\",60,40],\"down\":[0,\"Save\",121,41],\"menu\":[0,\"File\",10,5]}")
            << "Save/1/120,40,2,2/0-1-0*0 | Edit/1/60,40,1,1/ | File/3/10,5,1,1/"
            << "0 1 0 2";
        // The sequence is that of the second recording alone, one A; the first recording's 0-1-0
        // shows up in the nest.
        QTest::newRow("recordings in an array, with other members")
            << QByteArray(R"([{"user": "ann", "down": [0, "A", 1, 1], "down": [0, "B", 2, 2], "t": 17,
                             "down": [0, "A", 1, 1]}, {"down": [0, "A", 1, 1], "n": 3}])")
            << "A/1/1,1,1,1/0-1-0*0 | B/1/2,2,1,1/"
            << "0";
        // The key is filed even without coordinates; the extent 0 tells this from a real point at
        // 0,0, which would have extent 1.
        QTest::newRow("only position and key") << QByteArray(R"({"down": [0, "K"]})") << "K/1/0,0,0,0/"
                                               << "0";
        // The first string is the key, so with none in the array no slot is taken and both texts
        // stay empty.
        QTest::newRow("key as a number") << QByteArray(R"({"down": [0, 5, 1, 2]})") << ""
                                         << "";
        QTest::newRow("case differs")
            << QByteArray(R"({"Down": [0, "K", 1, 2], "MENU": [0, "K", 1, 2]})") << ""
            << "";
        // 16777217 is 2^24 + 1, which a float cannot hold, so it comes back as 16777216.
        QTest::newRow("single precision")
            << QByteArray(R"({"down": [0, "K", 0.1, 16777217]})") << "K/1/0.10000000149011612,16777216,1,1/"
            << "0";
        QTest::newRow("extra elements, an array among them")
            << QByteArray(R"({"down": [0, "K", 1, 2, ["shift", 3], 9, "x"]})") << "K/1/1,2,1,1/"
            << "0";
        // With the literals skipped, the array reads as 0, "K", 2, 3, hence position 2,3.
        QTest::newRow("true false null are not counted")
            << QByteArray(R"({"down": [0, true, "K", null, 2, false, 3]})") << "K/1/2,3,1,1/"
            << "0";

        // Coordinates that single precision cannot hold count as not given.
        const char* const spellings[]
            = {"1e300", "1e39", "-1e300", "inf", "-inf", "+inf", "INF", "nan", "NaN"};
        // Two rows per spelling, one for each axis, show that a rejected coordinate gets extent 0
        // while the other axis keeps its 7.
        for (const char* spelling : spellings) {
            QTest::addRow("x %s", spelling) << QByteArray("{\"down\": [0, \"K\", ") + spelling + ", 7]}"
                                            << "K/1/0,7,0,1/"
                                            << "0";
            QTest::addRow("y %s", spelling) << QByteArray("{\"down\": [0, \"K\", 7, ") + spelling + "]}"
                                            << "K/1/7,0,1,0/"
                                            << "0";
        }
        QTest::newRow("largest float kept")
            << QByteArray(R"({"down": [0, "K", 3.4028234e38, -3.4028234e38]})")
            << "K/1/3.4028234663852886e+38,-3.4028234663852886e+38,1,1/"
            << "0";

        // The second recording never closes: A keeps 1,1 instead of reaching to 2,2, and B has
        // taken slot 1 but its entry is blank. The sequence still shows the open recording's 0 1.
        QTest::newRow("cut off inside a recording")
            << QByteArray(R"({"down": [0, "A", 1, 1]} {"down": [0, "A", 2, 2], "down": [0, "B", 3, 3])")
            << "A/1/1,1,1,1/ | /-1/0,0,0,0/"
            << "0 1";
        QTest::newRow("empty log") << QByteArray() << ""
                                   << "";
    }
    void read()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, nest);
        QFETCH(QString, sequence);
        Blackboard board;
        NestReader reader(&board);
        Nest target;
        reader.setNest(&target);
        QBuffer device(&log);
        QVERIFY(device.open(QIODevice::ReadOnly));
        json::Parser parser;
        parser.parse(&device, &reader);
        // Must hold for every row, the empty and the cut log included.
        QVERIFY(reader.finishLoad());
        QCOMPARE(describe(target), nest);
        QCOMPARE(sequenceOf(reader), sequence);
        Blackboard otherBoard;
        GeneralWalkReader general(&otherBoard);
        QCOMPARE(readWith(general, log), nest + " / " + sequence);
    }

    // Event arrays read in one call make what the general walk makes of
    // them, whatever the shapes around and inside them.
    void flatEventsAsTheGeneralWalk_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::newRow("plain") << QByteArray(R"({"down":[0,"A",1,2],"up":[1,"A",1,2],"menu":[2,"M",3,4]})");
        QTest::newRow("flat array inside an event")
            << QByteArray(R"({"down":[0,"A",[1,"B",2,3],5,6],"down":[0,"B",2,3]})");
        QTest::newRow("flat array under another name")
            << QByteArray(R"({"x":[0,"A",1,2],"down":[0,"A",1,2]})");
        QTest::newRow("empty key, huge coordinate")
            << QByteArray(R"({"down":[0,"",1,2],"down":[0,"A",1e300,2],"down":[0,"A",1,2]})");
        QTest::newRow("nested recording between flat events") << QByteArray(
            R"({"down":[0,"A",1,1],"m":{"down":[0,"B",2,2]},"down":[0,"C",3,3],"down":[0,"A",1,1]})");
        // In the short run A becomes known only through its first event; the later ones then widen
        // an existing entry, with negative zeros and fractions among the values.
        QTest::newRow("known keys, fractions and zeros") << QByteArray(
            R"({"down":[0,"A",100.1,-0],"down":[1,"A",105.9,-0.0],"up":[2,"A",-0,200.3],"menu":[3,"A",0.1,16777217]})");
        QTest::newRow("known key, coordinates out of range")
            << QByteArray(R"({"down":[0,"A",1,2],"down":[1,"A",1e39,5],"down":[2,"A",-1e300,-3]})");
        // The object keeps this array from being flat, and its up on U arrives before K's own
        // coordinates.
        QTest::newRow("inside an event's object")
            << QByteArray(R"({"down":[0,"K",{"up":[0,"U",5,5]},1,2],"down":[0,"L",3,3]})");
        // The k keys are known beforehand only in the big table run, which files k0 to k25999
        // first; the n keys are new in both runs.
        QTest::newRow("new and known keys in turn, values between") << QByteArray(
            R"({"down":[0,"n1",1,1],"down":[0,"k7",2,2],"user":"u","down":[0,"n2",3,3],"down":[0,"n1",4,4],)"
            R"("up":[0,"k9",5,5],"down":[0,"k7",6,6],"n":7,"down":[0,"n3",1e300,8]})");
        // The opening quote is included and the closing one left to the row. The variant with y
        // differs only after 40 equal characters, so a comparison of a shorter prefix would merge
        // the two keys.
        const QByteArray longKey = "\"" + QByteArray(40, 'x');
        QTest::newRow("long keys") << "{\"down\":[0," + longKey
                + "\",1,1],\"down\":[0,\"k3\",2,2],\"down\":[0," + longKey + "y\",3,3],\"down\":[0," + longKey
                + "\",4,4]}";
        QTest::newRow("cut after new keys") << QByteArray(
            R"({"down":[0,"k1",1,1],"down":[0,"n1",2,2],"down":[0,"n2",3,3],"down":[0,"k1",4,4])");
        QTest::newRow("new keys, then a nested recording") << QByteArray(
            R"({"down":[0,"n1",1,1],"down":[0,"n2",2,2],"m":{"down":[0,"n2",3,3],"down":[0,"n3",3,3]},"down":[0,"n1",4,4]})");
    }
    void flatEventsAsTheGeneralWalk()
    {
        QFETCH(QByteArray, log);
        Blackboard board;
        NestReader flat(&board);
        Blackboard otherBoard;
        GeneralWalkReader general(&otherBoard);
        QCOMPARE(readWith(flat, log), readWith(general, log));
    }

    // The same after a recording of many distinct keys, whose table is too
    // big for the cache: the reader lets a few events wait while their
    // keys' slots are fetched, and files them in order before anything else.
    void flatEventsAsTheGeneralWalkInABigTable_data() { flatEventsAsTheGeneralWalk_data(); }
    void flatEventsAsTheGeneralWalkInABigTable()
    {
        QFETCH(QByteArray, log);
        QByteArray many = "[{";
        for (int i = 0; i < 26000; ++i)
            many += (i ? ",\"down\":[0,\"k" : "\"down\":[0,\"k") + QByteArray::number(i) + "\",1,2]";
        // The row's log becomes a further element of the array, so its events meet a table already
        // filled.
        many += "},\n" + log + "]";
        Blackboard board;
        NestReader flat(&board);
        Blackboard otherBoard;
        GeneralWalkReader general(&otherBoard);
        // The cut row leaves its recording open; closing it in both readers also compares how they
        // end it.
        QCOMPARE(readWith(flat, many, true), readWith(general, many, true));
    }
};

QTEST_GUILESS_MAIN(TestNestReaderParse)
#include "tst_nestreaderparse.moc"
