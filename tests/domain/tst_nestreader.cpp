/*
 * Tests how a reader turns the events of JSON recordings into branches and step sequences. A
 * script player does the parser's work: it turns tokens into reader calls and keeps the frame
 * stack onto which readers push further readers. Table rows pair a script with the expected nest,
 * sequence and number of searches. A load has a fixed order: setNest picks the target, the script
 * runs, finishLoad ends the load, and only then is the nest compared. The search is the real one,
 * wrapped so that its calls can be counted.
 */
#include "domain/blackboard.h"
#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/nestreader.h"
#include "support/nestdescribe.h"
#include "json/reader.h"
#include "json/stack.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <limits>

using namespace domain;

namespace {

// Plays the parser's part for a script of tokens separated by spaces:
//   {  key:{   an object (as an element, or as the member `key`)
//   [  key:[   an array
//   }  ]       closes
//   'text  key:'text   a string ('  alone is the empty string)
//   number  key:number  a number; `values` supplies numbers a script cannot spell
// Frames and valueCount behave as the parser's do. Strings are handed over as
// views into a buffer that is scribbled over after every call.
class ScriptStack : public json::Stack
{
public:
    // Puts the new reader on top of the frames, with its own count starting at 0. It receives the
    // calls until its container closes. A null reader is refused.
    bool pushReader(json::Reader* reader) override
    {
        if (!reader)
            return false;
        mFrames.append({reader, Reader, 0});
        return true;
    }
    // Values are counted after they are delivered, so during a call this is the zero-based
    // position of the current value. In down:[ 0 'Save 120 40 ] the key arrives at 1 and the
    // coordinates at 2 and 3.
    int valueCount() override { return mFrames.isEmpty() ? 0 : mFrames.last().count; }

    // Starts from a fresh stack, so nothing a cut-off script left open reaches the next run. A
    // script that ends with open brackets simply stops, without end or released calls for the
    // readers still on the stack.
    void run(json::Reader* top, const QString& script, const QList<double>& values = {})
    {
        mFrames = {{top, Reader, 0}};
        int nextValue = 0;
        for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
            QString key;
            QString body = token;
            const int colon = token.indexOf(':');
            // A token starting with ' is a string element even if its text contains a colon.
            // Without a key the name stays null, which counted relies on.
            if (colon > 0 && !token.startsWith('\'')) {
                key = token.left(colon);
                body = token.mid(colon + 1);
            }
            if (body == "{" || body == "[") {
                const int kind = body == "{" ? Object : Array;
                // The container's frame goes on before the begin call, so a reader pushed from
                // inside that call lands above it. The closing loop depends on this order.
                mFrames.append({nullptr, kind, 0});
                if (kind == Object)
                    reader()->beginObject(*this, key);
                else
                    reader()->beginArray(*this, key);
            } else if (body == "}" || body == "]") {
                const int kind = body == "}" ? Object : Array;
                // Unwinds the readers above the container, topmost first, and stops once the
                // container's own frame is removed. Each reader leaves the stack before its end
                // call, so valueCount then already refers to the frame below. A container for
                // which no reader was pushed closes without any end call.
                while (!mFrames.isEmpty()) {
                    const Frame frame = mFrames.takeLast();
                    if (frame.kind == Reader) {
                        if (kind == Object)
                            frame.reader->endObject(*this);
                        else
                            frame.reader->endArray(*this);
                        frame.reader->released();
                    } else {
                        break;
                    }
                }
            } else if (body.startsWith('\'')) {
                mBuffer = body.mid(1);
                // The view shares mBuffer's memory, so the fill below destroys its text. A reader
                // that wants to keep the string must copy it during the call.
                const QString view = QString::fromRawData(mBuffer.constData(), mBuffer.size());
                reader()->stringValue(*this, key, view);
                mBuffer.fill('#');
                counted(key);
            } else {
                // A $ takes the next entry of values, or 0 when they run out; this is how
                // infinities and NaN get in.
                const double value = body == "$" ? values.value(nextValue++) : body.toDouble();
                reader()->numberValue(*this, key, value);
                counted(key);
            }
        }
    }

private:
    enum { Reader = 0, Object = 1, Array = 2 };
    struct Frame
    {
        json::Reader* reader;
        int kind;
        int count;
    };

    // Skips object and array frames, so values in a container for which no reader was pushed go to
    // the nearest reader outside it.
    json::Reader* reader() const
    {
        for (int i = mFrames.size() - 1; i >= 0; --i) {
            if (mFrames[i].kind == Reader)
                return mFrames[i].reader;
        }
        return nullptr;
    }
    // Called for strings and numbers only. An array or object inside an event is not counted, so a
    // key that follows one is still at position 1.
    void counted(const QString& key)
    {
        // Only array elements count; an array element never has a key.
        if (key.isNull())
            ++mFrames.last().count;
    }

    QList<Frame> mFrames;
    QString mBuffer;
};

// The real search, with a note of what it was given.
class NotingAnalysis : public Blackboard
{
public:
    // Notes the sequence, then passes it on to the real search, so patterns are still found.
    void analyse(Nest* nest, const RecycleArray<int>& sequence) override
    {
        ++mCalls;
        QStringList entries;
        for (int i = 0; i < sequence.count(); ++i)
            entries << QString::number(sequence[i]);
        mSequences << entries.join(' ');
        Blackboard::analyse(nest, sequence);
    }
    int mCalls = 0;
    QStringList mSequences;
};

// Save, Edit and File get slots 0, 1 and 2. The up of Save adds no step, so the sequence is 0 1 0
// 2. Save's two places, 120,40 and 121,41, unite to an area of 2 by 2.
const char* const Example = "{ down:[ 0 'Save 120 40 ] up:[ 0 'Save 120 40 ] down:[ 0 'Edit 60 40 ] "
                            "down:[ 0 'Save 121 41 ] menu:[ 0 'File 10 5 ] }";

} // namespace

class TestNestReader : public QObject
{
    Q_OBJECT

private slots:
    // The nest column separates slots by a bar, each as key/gesture/x,y,width,height/patterns,
    // where 0-1-0*2 means the steps 0 1 0 with count 2. The sequence belongs to the recording that
    // ended, or was cut off, last.
    void read_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("nest");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<int>("analysed");
        const QList<double> none;

        QTest::newRow("example") << Example << none
                                 << "Save/1/120,40,2,2/0-1-0*0 | Edit/1/60,40,1,1/ | File/3/10,5,1,1/"
                                 << "0 1 0 2" << 1;
        QTest::newRow("only position and key") << "{ down:[ 0 'K ] }" << none << "K/1/0,0,0,0/"
                                               << "0" << 1;
        // A given coordinate makes its side 1; a missing one leaves both position and side at 0.
        QTest::newRow("only x") << "{ down:[ 0 'K 7 ] }" << none << "K/1/7,0,1,0/"
                                << "0" << 1;
        // An up event files its key and widens the area but is no step. L at 3,4 and at 5,6 spans
        // x 3 to 6 and y 4 to 7, hence 3 by 3.
        QTest::newRow("up of a new key makes its branch, not a step")
            << "{ up:[ 0 'K 1 2 ] down:[ 0 'L 3 4 ] up:[ 0 'L 5 6 ] }" << none
            << "K/2/1,2,1,1/ | L/1/3,4,3,3/"
            << "1" << 1;
        QTest::newRow("up between steps of a cycle")
            << "{ down:[ 0 'A 1 1 ] up:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ] up:[ 0 'B 2 2 ] down:[ 0 'A 1 1 ] }"
            << none << "A/1/1,1,1,1/0-1-0*0 | B/1/2,2,1,1/"
            << "0 1 0" << 1;
        QTest::newRow("names differing in case are no events")
            << "{ Down:[ 0 'K 1 2 ] UP:[ 0 'K 1 2 ] Menu:[ 0 'K 1 2 ] downs:[ 0 'K 1 2 ] }" << none << ""
            << "" << 0;
        QTest::newRow("other names, scalar members and bare arrays ignored")
            << "{ key:'K x:4 move:[ 0 'M 1 1 ] [ 0 'N 2 2 ] }" << none << ""
            << "" << 0;
        // Position 1 must hold a string that is not empty, or the whole event is dropped. A
        // recording left without events is not searched.
        QTest::newRow("number as key drops the event") << "{ down:[ 0 5 1 2 ] }" << none << ""
                                                       << "" << 0;
        QTest::newRow("empty key drops the event") << "{ down:[ 0 ' 1 2 ] }" << none << ""
                                                   << "" << 0;
        // Position decides the meaning: the string at 2 costs the event its x, while the number at
        // 3 is still y.
        QTest::newRow("string coordinates ignored") << "{ down:[ 0 'K '1 2 ] }" << none << "K/1/0,2,0,1/"
                                                    << "0" << 1;
        QTest::newRow("string at position 0, extras after 3 ignored")
            << "{ down:[ 'a 'K 1 2 3 'b 4 ] }" << none << "K/1/1,2,1,1/"
            << "0" << 1;
        QTest::newRow("second key string is not a key") << "{ down:[ 0 'K 'L 2 ] }" << none << "K/1/0,2,0,1/"
                                                        << "0" << 1;
        // 16777217 is 2 to the power 24 plus 1, the first whole number a float cannot hold, so it
        // becomes 16777216.
        QTest::newRow("x 0.1 in single precision")
            << "{ down:[ 0 'K 0.1 16777217 ] }" << none << "K/1/0.10000000149011612,16777216,1,1/"
            << "0" << 1;

        // Coordinates that single precision cannot hold count as not given.
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("x 1e300") << "{ down:[ 0 'K 1e300 5 ] }" << none << "K/1/0,5,0,1/"
                                 << "0" << 1;
        QTest::newRow("y 1e39") << "{ down:[ 0 'K 5 1e39 ] }" << none << "K/1/5,0,1,0/"
                                << "0" << 1;
        QTest::newRow("x -1e300") << "{ down:[ 0 'K -1e300 5 ] }" << none << "K/1/0,5,0,1/"
                                  << "0" << 1;
        QTest::newRow("x inf, y -inf")
            << "{ down:[ 0 'K $ $ ] }" << QList<double>{inf, -inf} << "K/1/0,0,0,0/"
            << "0" << 1;
        QTest::newRow("x nan") << "{ down:[ 0 'K $ 3 ] }" << QList<double>{nan} << "K/1/0,3,0,1/"
                               << "0" << 1;
        QTest::newRow("largest float kept")
            << "{ down:[ 0 'K 3.4028234663852886e38 -3.4028234663852886e38 ] }" << none
            << "K/1/3.4028234663852886e+38,-3.4028234663852886e+38,1,1/"
            << "0" << 1;
        // This value and the one in the next row are neighbouring doubles, on either side of the
        // point where rounding to float tips over into infinity.
        QTest::newRow("rounds down to the largest float, kept")
            << "{ down:[ 0 'K 3.4028235677973362e38 1 ] }" << none << "K/1/3.4028234663852886e+38,1,1,1/"
            << "0" << 1;
        QTest::newRow("rounds up to infinity, not given")
            << "{ down:[ 0 'K 3.4028235677973366e38 1 ] }" << none << "K/1/0,1,0,1/"
            << "0" << 1;
        // The lost x counts as 0 with no width, so uniting it with 4,1,1,1 spans x 0 to 5. A
        // missing coordinate can thus still stretch an area.
        QTest::newRow("non-finite x of one event, finite of another")
            << "{ down:[ 0 'K 1e39 1 ] down:[ 0 'K 4 1 ] }" << none << "K/1/0,1,5,1/"
            << "0 0" << 1;

        // The first recording files 0-1-0 with count 0, and the second raises it to 1. Patterns
        // new in the second start at 0.
        QTest::newRow("two recordings share a branch")
            << "{ down:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ] down:[ 0 'A 1 1 ] } "
               "{ down:[ 0 'A 3 3 ] down:[ 0 'B 2 2 ] down:[ 0 'A 1 1 ] down:[ 0 'C 5 5 ] down:[ 0 'A 1 1 ] }"
            << none << "A/1/1,1,3,3/0-1-0*1,0-2-0*0,0-1-0-2-0*0 | B/1/2,2,1,1/ | C/1/5,5,1,1/"
            << "0 1 0 2 0" << 2;
        // The first recording has 0-1-0 twice and leaves count 1. The second also has it twice but
        // adds only one, giving 2 and not 3.
        QTest::newRow("later recording adds one however often it was seen")
            << "{ down:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ] down:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ] down:[ 0 'A 1 1 ] "
               "} "
               "{ down:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ] down:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ] down:[ 0 'A 1 1 ] }"
            << none << "A/1/1,1,1,1/0-1-0*2,0-1-0-1-0*1 | B/1/2,2,1,1/1-0-1*1"
            << "0 1 0 1 0" << 2;
        QTest::newRow("first gesture of a key stays")
            << "{ menu:[ 0 'A 1 1 ] } { down:[ 0 'A 2 2 ] }" << none << "A/3/1,1,2,2/"
            << "0" << 2;
        // M, B, M is a cycle too, but M was filed by a menu event and gets none; B keeps its
        // 1-0-1.
        QTest::newRow("menu key gets no patterns")
            << "{ menu:[ 0 'M 1 1 ] down:[ 0 'B 2 2 ] menu:[ 0 'M 1 1 ] down:[ 0 'B 2 2 ] }" << none
            << "M/3/1,1,1,1/ | B/1/2,2,1,1/1-0-1*0"
            << "0 1 0 1" << 1;
        // Slots are numbered across recordings in the order events end: A 0, B 1, C 2, D 3, then E
        // 4. The outer C finds slot 2 again and widens its area to 4 by 4, while 2-3-2 comes from
        // the inner recording alone.
        QTest::newRow("inner object is a recording; the outer resumes")
            << "{ down:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ] "
               "{ down:[ 0 'C 3 3 ] down:[ 0 'D 4 4 ] down:[ 0 'C 3 3 ] } "
               "down:[ 0 'E 5 5 ] down:[ 0 'C 6 6 ] }"
            << none << "A/1/1,1,1,1/ | B/1/2,2,1,1/ | C/1/3,3,4,4/2-3-2*0 | D/1/4,4,1,1/ | E/1/5,5,1,1/"
            << "0 1 4 2" << 2;
        // Each recording's cycles are its own: C > B > C spans both.
        QTest::newRow("nested object as a member, searched once each")
            << "{ down:[ 0 'A 1 1 ] inner:{ down:[ 0 'B 2 2 ] down:[ 0 'C 3 3 ] down:[ 0 'B 2 2 ] } "
               "down:[ 0 'C 3 3 ] down:[ 0 'D 4 4 ] down:[ 0 'C 3 3 ] }"
            << none << "A/1/1,1,1,1/ | B/1/2,2,1,1/1-2-1*0 | C/1/3,3,1,1/2-3-2*0 | D/1/4,4,1,1/"
            << "0 2 3 2" << 2;
        // The middle object has no event yet when the innermost one begins. Its C comes
        // afterwards, so it is searched as well, which makes three searches.
        QTest::newRow("three levels, the middle one empty")
            << "{ down:[ 0 'A 1 1 ] { { down:[ 0 'B 2 2 ] } down:[ 0 'C 3 3 ] } down:[ 0 'A 1 1 ] }" << none
            << "A/1/1,1,1,1/ | B/1/2,2,1,1/ | C/1/3,3,1,1/"
            << "0 0" << 3;
        QTest::newRow("outer recording resumes after an inner one")
            << "{ down:[ 0 'A 1 1 ] { down:[ 0 'B 2 2 ] } } { down:[ 0 'A 9 9 ] }" << none
            << "A/1/1,1,9,9/ | B/1/2,2,1,1/"
            << "0" << 3;
        QTest::newRow("empty object") << "{ }" << none << ""
                                      << "" << 0;
        // Slots are reserved as events are numbered but filled only when their recording ends, so
        // a cut-off leaves default slots and no search.
        QTest::newRow("cut off inside a recording")
            << "{ down:[ 0 'A 1 1 ] down:[ 0 'B 2 2 ]" << none << "/-1/0,0,0,0/ | /-1/0,0,0,0/"
            << "0 1" << 0;
        // The unfinished recording's A at 2,2 does not reach the branch filed before, whose area
        // stays 1 by 1.
        QTest::newRow("cut off after a finished recording")
            << "{ down:[ 0 'A 1 1 ] } { down:[ 0 'A 2 2 ] down:[ 0 'B 2 2 ]" << none
            << "A/1/1,1,1,1/ | /-1/0,0,0,0/"
            << "0 1" << 1;

        // Arrays among an event's elements are unused values, not the end of it.
        QTest::newRow("array after the coordinates")
            << "{ down:[ 0 'K 1 2 [ 'x 'y 9 8 ] 7 ] }" << none << "K/1/1,2,1,1/"
            << "0" << 1;
        QTest::newRow("array before the key is not counted")
            << "{ down:[ 0 [ 'Q 5 ] 'K 1 2 ] }" << none << "K/1/1,2,1,1/"
            << "0" << 1;
        QTest::newRow("nested down array inside an event is no event")
            << "{ down:[ 0 'K 1 2 [ [ 'x ] ] ] }" << none << "K/1/1,2,1,1/"
            << "0" << 1;
        QTest::newRow("empty object inside an event") << "{ down:[ 0 'K { } 1 2 ] }" << none << "K/1/1,2,1,1/"
                                                      << "0" << 1;
        // The inner object ends before the event around it, so U takes slot 0 and K slot 1. An up
        // alone is enough for a search, hence two.
        QTest::newRow("object with an event inside an event")
            << "{ down:[ 0 'K { up:[ 0 'U 5 5 ] } 1 2 ] down:[ 0 'L 3 3 ] }" << none
            << "U/2/5,5,1,1/ | K/1/1,2,1,1/ | L/1/3,3,1,1/"
            << "1 2" << 2;
    }
    void read()
    {
        QFETCH(QString, script);
        QFETCH(QList<double>, values);
        QFETCH(QString, nest);
        QFETCH(QString, sequence);
        QFETCH(int, analysed);
        NotingAnalysis analysis;
        NestReader reader(&analysis);
        Nest target;
        QVERIFY(reader.setNest(&target));
        QCOMPARE(reader.nest(), &target);
        ScriptStack stack;
        stack.run(&reader, script, values);
        QVERIFY(reader.finishLoad());
        QCOMPARE(describe(target), nest);
        QCOMPARE(sequenceOf(reader), sequence);
        QCOMPARE(analysis.mCalls, analysed);
    }

    // Save is found by its key, keeps gesture 2 and grows to 3 by 3. Slot 2 has a key but
    // GestureNone, so it is passed over and left untouched, and Gone is filed anew in slot 3.
    void setNestIndexesTheTarget()
    {
        Nest target;
        Branch b;
        b.mKey = "Save";
        b.mGesture = GestureUp;
        b.mRect = QRectF(1, 1, 1, 1);
        target.setBranch(0, b);
        b.mKey = "Gone"; // a consumed slot is not indexed
        b.mGesture = GestureNone;
        target.setBranch(2, b);

        NotingAnalysis analysis;
        NestReader reader(&analysis);
        QVERIFY(reader.setNest(&target));
        ScriptStack stack;
        stack.run(&reader, "{ down:[ 0 'Save 3 3 ] down:[ 0 'Gone 4 4 ] }");
        QVERIFY(reader.finishLoad());
        QCOMPARE(
            describe(target), QString("Save/2/1,1,3,3/ | /-1/0,0,0,0/ | Gone/-1/1,1,1,1/ | Gone/1/4,4,1,1/"));
        QCOMPARE(sequenceOf(reader), QString("0 3"));
    }

    // One reader serves three loads, so setNest must drop the keys and any half-read event of the
    // load before. Otherwise Edit would not get slot 0 in the third nest.
    void readerServesSeveralLoads()
    {
        NotingAnalysis analysis;
        NestReader reader(&analysis);
        ScriptStack stack;
        Nest first;
        QVERIFY(reader.setNest(&first));
        stack.run(&reader, Example);
        QVERIFY(reader.finishLoad());
        // The next load is cut off inside an event, then a third one follows.
        Nest second;
        QVERIFY(reader.setNest(&second));
        // A number stands at position 1, where the key belongs, so no slot is made. Both arrays
        // stay open, yet finishLoad still returns true.
        stack.run(&reader, "{ down:[ 'Edit 0 'Save 7 7 [ ");
        QVERIFY(reader.finishLoad());
        Nest third;
        QVERIFY(reader.setNest(&third));
        stack.run(&reader, "{ down:[ 0 'Edit 1 1 ] down:[ 0 'Save 2 2 ] down:[ 0 'Edit 1 1 ] }");
        QVERIFY(reader.finishLoad());
        QCOMPARE(describe(third), QString("Edit/1/1,1,1,1/0-1-0*0 | Save/1/2,2,1,1/"));
        // Compared only after the later loads, to show that they left the first nest alone.
        QCOMPARE(
            describe(first), QString("Save/1/120,40,2,2/0-1-0*0 | Edit/1/60,40,1,1/ | File/3/10,5,1,1/"));
        QCOMPARE(describe(second), QString());
    }

    void keyOutlivesTheParsersBuffer()
    {
        // The script scribbles over the string buffer after every call.
        NotingAnalysis analysis;
        NestReader reader(&analysis);
        Nest target;
        reader.setNest(&target);
        ScriptStack stack;
        stack.run(&reader, "{ down:[ 0 'Alpha 1 1 ] down:[ 0 'Beta 2 2 ] }");
        QVERIFY(reader.finishLoad());
        // A kept view would refer to memory overwritten with #, so the names survive only as
        // copies.
        QCOMPARE(target.branch(0)->mKey, QString("Alpha"));
        QCOMPARE(target.branch(1)->mKey, QString("Beta"));
    }

    // Without setNest the events are read and dropped; the load still ends with true and no search
    // is made.
    void withoutTargetNothingIsFiled()
    {
        NotingAnalysis analysis;
        NestReader reader(&analysis);
        QVERIFY(!reader.nest());
        ScriptStack stack;
        stack.run(&reader, Example);
        QVERIFY(reader.finishLoad());
        QCOMPARE(analysis.mCalls, 0);
    }
};

// No window system is needed here either, and the moc file must again follow the class it serves.
QTEST_GUILESS_MAIN(TestNestReader)
#include "tst_nestreader.moc"
