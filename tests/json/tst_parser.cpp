/*
 * Tests json::Parser through the calls it makes on a json::Reader. Recorder turns each call into a
 * line of text, so a parse becomes a list that is compared with the lines of a table or with the
 * log ReferenceWalk yields for the same text. Texts go in as strings and through devices, raw and
 * with escapes, to readers that push themselves and readers that do not. Further tests watch what
 * the parser reports besides calls: stop position, tells, cancelling, bytes read, stack size and
 * checkpoints. Random texts come from fixed seeds, so a failure repeats.
 */
#include "referencewalk.h"
#include "json/parser.h"
#include "json/reader.h"
#include "json/scan.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// QString compares a null and an empty string as equal, so the log has to spell the difference
// out: null stands bare, an empty string as ''. The quotes also tell the word null from a null
// string.
QString show(const QString& s)
{
    return s.isNull() ? QStringLiteral("null") : QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Logs every call with its key, value and the stack's valueCount, one line
// per call. The pushing variant takes over every container it is given.
class Recorder : public json::Reader
{
public:
    // End calls and released() go to readers pushed above the container that closes. A Recorder
    // that does not push therefore still gets the contents of nested containers, but no end calls
    // for them. With pushes set it gets both, and each container it took gives one end call and
    // one released().
    explicit Recorder(bool pushes = false)
        : mPushes(pushes)
    {
    }

    void beginObject(json::Stack& stack, const QString& key) override
    {
        log(stack, QStringLiteral("beginObject(%1)").arg(show(key)));
        // A failed QVERIFY marks the running test as failed but returns only from this method; the
        // parse itself goes on.
        if (mPushes)
            QVERIFY(stack.pushReader(this));
    }
    void endObject(json::Stack& stack) override { log(stack, QStringLiteral("endObject")); }
    void beginArray(json::Stack& stack, const QString& key) override
    {
        log(stack, QStringLiteral("beginArray(%1)").arg(show(key)));
        if (mPushes)
            QVERIFY(stack.pushReader(this));
    }
    void endArray(json::Stack& stack) override { log(stack, QStringLiteral("endArray")); }
    void stringValue(json::Stack& stack, const QString& key, const QString& value) override
    {
        log(stack, QStringLiteral("stringValue(%1, %2)").arg(show(key), show(value)));
    }
    void numberValue(json::Stack& stack, const QString& key, double value) override
    {
        // -0 equals 0, so only the sign bit tells them apart. 17 significant digits are enough to
        // give any two different doubles different texts, so equal logs mean equal values.
        const QString number
            = value == 0 && std::signbit(value) ? QStringLiteral("-0") : QString::number(value, 'g', 17);
        log(stack, QStringLiteral("numberValue(%1, %2)").arg(show(key), number));
    }
    // This call carries no stack, so its line is the only one without a count.
    void released() override { mLog << QStringLiteral("released"); }

    QStringList mLog;

private:
    void log(json::Stack& stack, const QString& call)
    {
        // The count stands after the call: "numberValue(null, 2.5) 1" is a number with one value
        // before it in its array. Inside an object it stays 0, since members are not counted.
        mLog << call + QLatin1Char(' ') + QString::number(stack.valueCount());
    }

    const bool mPushes;
};

// Takes over each array it is given with a second reader.
class Delegator : public Recorder
{
public:
    void beginArray(json::Stack& stack, const QString& key) override
    {
        // The array is logged here first; the base does not push, so mChild is the only reader put
        // on it. Until the array closes, mChild gets its contents, objects inside it included, and
        // this reader gets nothing.
        Recorder::beginArray(stack, key);
        QVERIFY(stack.pushReader(&mChild));
    }
    Recorder mChild;
};

// Takes flat arrays in one call and logs them as the calls they stand for,
// so its log must equal a Recorder's on any text.
class FlatRecorder : public Recorder
{
public:
    explicit FlatRecorder(bool pushes = false)
        : Recorder(pushes)
        , mPushesToo(pushes)
    {
    }
    // Asks the parser for flatEvent() where an array fits. Arrays that do not fit still arrive as
    // the separate calls that the base class logs.
    bool flatArrays() const override { return true; }
    void flatEvent(
        json::Stack&, const QString& arrayKey, double n0, const QString& text, double n1, double n2) override
    {
        ++mFlat;
        const auto number = [](double v) {
            return v == 0 && std::signbit(v) ? QStringLiteral("-0") : QString::number(v, 'g', 17);
        };
        // The counts are those the separate calls would have had: the first number comes with 0
        // values before it, the text with 1, the last two numbers with 2 and 3. A reader that
        // pushes would also have seen the end call, with all 4 counted, and its release.
        mLog << QStringLiteral("beginArray(%1) 0").arg(show(arrayKey))
             << QStringLiteral("numberValue(null, %1) 0").arg(number(n0))
             << QStringLiteral("stringValue(null, %1) 1").arg(show(text))
             << QStringLiteral("numberValue(null, %1) 2").arg(number(n1))
             << QStringLiteral("numberValue(null, %1) 3").arg(number(n2));
        if (mPushesToo)
            mLog << QStringLiteral("endArray 4") << QStringLiteral("released");
    }
    // Counts the arrays taken in one call. The log cannot show this, as it is written to look the
    // same either way.
    int mFlat = 0;

private:
    // Kept a second time because the flag in Recorder is private.
    const bool mPushesToo;
};

// Hands each array to the other of a pair and takes each object itself,
// logging with its name into a log the pair shares.
class Juggler : public Recorder
{
public:
    // Each logging method of Recorder is overridden below, so the base's own mLog stays empty and
    // what happens is seen in the shared log alone.
    Juggler(QStringList* log, QString name)
        : Recorder(true)
        , mShared(log)
        , mName(std::move(name))
    {
    }
    void beginObject(json::Stack& stack, const QString& key) override
    {
        note(stack, QStringLiteral("beginObject(%1)").arg(show(key)));
        QVERIFY(stack.pushReader(this));
    }
    void beginArray(json::Stack& stack, const QString& key) override
    {
        note(stack, QStringLiteral("beginArray(%1)").arg(show(key)));
        // The array goes to the partner, whose own beginArray() hands the next array back. In [[[
        // the readers thus alternate with the depth, which shows whether the parser returns to the
        // right one after each closer.
        QVERIFY(stack.pushReader(mOther));
    }
    void endObject(json::Stack& stack) override { note(stack, QStringLiteral("endObject")); }
    void endArray(json::Stack& stack) override { note(stack, QStringLiteral("endArray")); }
    void stringValue(json::Stack& stack, const QString& key, const QString& value) override
    {
        note(stack, QStringLiteral("stringValue(%1, %2)").arg(show(key), show(value)));
    }
    void numberValue(json::Stack& stack, const QString& key, double value) override
    {
        note(stack, QStringLiteral("numberValue(%1, %2)").arg(show(key)).arg(value));
    }
    void released() override { *mShared << mName + QStringLiteral(" released"); }

    // Set after both of a pair exist and before the parse; a null here would be refused by
    // pushReader() and fail the check in beginArray().
    Juggler* mOther = nullptr;

private:
    void note(json::Stack& stack, const QString& call)
    {
        *mShared << mName + QLatin1Char(' ') + call + QLatin1Char(' ') + QString::number(stack.valueCount());
    }
    // One list for both readers, since two lists would lose the order of calls between them.
    QStringList* mShared;
    QString mName;
};

// A pipe that gives its head and then NULs without end.
class Endless : public QIODevice
{
public:
    explicit Endless(const QByteArray& head)
        : mHead(head)
    {
        // Opened at once, because QIODevice gives no data from a device that is not open.
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Bytes handed out so far, the NULs after the head included. QIODevice may read ahead into its
    // own buffer, so this can run in front of what the parser has taken.
    qint64 mGiven = 0;

protected:
    qint64 readData(char* data, qint64 size) override
    {
        // A read gives at most 4096 bytes, so larger requests come back short and must be
        // repeated. It never reports an end: a parse stops only because it finds a NUL or stops by
        // itself.
        size = qMin<qint64>(size, 4096);
        for (qint64 i = 0; i < size; ++i, ++mGiven)
            data[i] = mGiven < mHead.size() ? mHead[mGiven] : '\0';
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray mHead;
};

// Checks that keys and array elements point into the text and that object
// string values do not.
class ViewChecker : public json::Reader
{
public:
    // Only pointers into the text are kept, so the text has to live and stay unchanged as long as
    // the checker is used.
    explicit ViewChecker(const QString& text)
        : mBegin(text.constData())
        , mEnd(text.constData() + text.size())
    {
    }
    void beginObject(json::Stack&, const QString& key) override { checkView(key); }
    void beginArray(json::Stack&, const QString& key) override { checkView(key); }
    void stringValue(json::Stack&, const QString& key, const QString& value) override
    {
        checkView(key);
        // A null key marks an array element, whose value must be a view like the keys. A member's
        // value must lie outside the text.
        if (key.isNull()) {
            checkView(value);
        } else {
            QVERIFY(!inText(value));
            // Built from pointer and size, this QString owns its characters and stays valid when
            // the parser uses its own again.
            mCopies << QString(value.constData(), value.size());
        }
    }
    void numberValue(json::Stack&, const QString& key, double) override { checkView(key); }

    int mViews = 0;
    QStringList mCopies;

private:
    bool inText(const QString& s) const { return s.constData() >= mBegin && s.constData() < mEnd; }
    void checkView(const QString& s)
    {
        // An empty string has no character whose place could be checked; it is not counted as a
        // view either.
        if (s.isEmpty())
            return;
        QVERIFY(inText(s));
        ++mViews;
    }
    const QChar* mBegin;
    const QChar* mEnd;
};

// Each call makes a new parser, so nothing from an earlier text can play a part. What parse()
// returns goes out through result and the calls come back as the log.
QStringList parseLog(
    const QString& text, bool pushes, bool* result, json::StringMode mode = json::StringMode::Raw)
{
    json::Parser parser;
    parser.setStringMode(mode);
    Recorder reader(pushes);
    *result = parser.parse(text, &reader);
    return reader.mLog;
}

QStringList parseDeviceLog(
    const QByteArray& bytes, bool pushes, bool* result, json::StringMode mode = json::StringMode::Raw)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    json::Parser parser;
    parser.setStringMode(mode);
    Recorder reader(pushes);
    *result = parser.parse(&buffer, &reader);
    return reader.mLog;
}

const QString rel = QStringLiteral("released");

// Up to most - 1 pieces strung together at random; NUL and stray quotes
// rarely, so most texts run to their end.
QString randomPieces(QRandomGenerator& random, const QStringList& pieces, int most)
{
    QString text;
    const int count = random.bounded(1, most);
    for (int i = 0; i < count; ++i) {
        const qsizetype pick = random.bounded(pieces.size());
        // One pick in eight of a NUL or a lone quote is kept. The others add nothing in their
        // turn, so a text may have fewer pieces than count, or none.
        if ((pieces[pick] == QString(QChar(u'\0')) || pieces[pick] == "\"") && random.bounded(8) != 0)
            continue;
        text += pieces[pick];
    }
    return text;
}

} // namespace

// Qt Test runs the private slots one after another and calls a slot's _data() partner first; that
// one fills the table whose rows the test reads with QFETCH. The class has no fields: each test
// makes its own parsers and readers, so none depends on what ran before it.
class TestParser : public QObject
{
    Q_OBJECT

private slots:
    void resumeFromCheckpoint_data();
    void resumeFromCheckpoint();
    void events_data();
    void events();
    void escapes_data();
    void escapes();
    void escapedViewsAndCopies();
    void tells_data();
    void tells();
    void stopPosition_data();
    void stopPosition();
    void readerOverridingNothingWalksDocument();
    void viewsAndCopies();
    void pushingAnotherReader();
    void pushReaderRefusesNull();
    void valueCountOfEmptyStack();
    void nullArgumentsFail();
    void leftoverFramesAreNotCalled();
    void parserIsReusable();
    void deviceWithByteOrderMark();
    void whitespaceIsQCharIsSpace();
    void numbersConvertLikeToDouble_data();
    void numbersConvertLikeToDouble();
    void randomNumbersConvertLikeToDouble();
    void sameAsPlainWalkOnRandomText();
    void sameAsPlainWalkAcrossWindows();
    void deepTextCostsLittleStack();
    void endlessDeviceEndsAtNul_data();
    void endlessDeviceEndsAtNul();
    void cancelStopsWithinAWindow();
    void bytesReadAreStored();
    void flatArrays_data();
    void flatArrays();
    void flatArraysOnRandomText();
    void positionCountsLikeOneCharacterAtATime();
};

// Many rows are not valid JSON. They pin down how far the walk lets such text pass and which calls
// come out of it, so a change in any of them is a change of behaviour for readers.
void TestParser::events_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("plain"); // reader that never pushes
    QTest::addColumn<QStringList>("pushing"); // reader that pushes itself
    QTest::addColumn<bool>("result");

    const QString example = QStringLiteral(R"({"a": 1, "b": ["x", 2.5], "c": {"d": "y"}})");
    // In the array 'x' comes with count 0 and 2.5 with count 1, and endArray reports 2. Back in
    // the object the count is 0 again, as each container counts for itself.
    QTest::newRow("example") << example
                             << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0",
                                    "beginArray('b') 0", "stringValue(null, 'x') 0",
                                    "numberValue(null, 2.5) 1", "beginObject('c') 0",
                                    "stringValue('d', 'y') 0"}
                             << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0",
                                    "beginArray('b') 0", "stringValue(null, 'x') 0",
                                    "numberValue(null, 2.5) 1", "endArray 2", rel, "beginObject('c') 0",
                                    "stringValue('d', 'y') 0", "endObject 0", rel, "endObject 0", rel}
                             << true;
    QTest::newRow("empty string value is null")
        << QStringLiteral(R"({"a": ""})") << QStringList{"beginObject(null) 0", "stringValue('a', null) 0"}
        << QStringList{"beginObject(null) 0", "stringValue('a', null) 0", "endObject 0", rel} << true;
    // A waiting element is known by its string not being empty, so "" gives no call and is not
    // counted: the 1 behind it still comes with count 0, and the array ends with 1.
    QTest::newRow("empty string element is never pending")
        << QStringLiteral(R"(["", 1])") << QStringList{"beginArray(null) 0", "numberValue(null, 1) 0"}
        << QStringList{"beginArray(null) 0", "numberValue(null, 1) 0", "endArray 1", rel} << true;
    // Words that are no numbers are tokens that fail to convert. They end without a call, and the
    // key they belonged to is dropped with them.
    QTest::newRow("true and null members yield nothing")
        << QStringLiteral(R"({"a": true, "b": null})") << QStringList{"beginObject(null) 0"}
        << QStringList{"beginObject(null) 0", "endObject 0", rel} << true;
    QTest::newRow("true element yields nothing")
        << QStringLiteral("[true, 5]") << QStringList{"beginArray(null) 0", "numberValue(null, 5) 0"}
        << QStringList{"beginArray(null) 0", "numberValue(null, 5) 0", "endArray 1", rel} << true;
    // A token is given out only when a delimiter follows it. The 2 runs into the end of the text
    // and is lost; the next row differs by a line feed at the end, which is enough to deliver it.
    QTest::newRow("members without braces lose a final number")
        << QStringLiteral(R"("a": 1, "b": 2)") << QStringList{"numberValue('a', 1) 0"}
        << QStringList{"numberValue('a', 1) 0"} << true;
    QTest::newRow("members without braces, delimiter at end")
        << QStringLiteral("\"a\": 1, \"b\": 2\n")
        << QStringList{"numberValue('a', 1) 0", "numberValue('b', 2) 0"}
        << QStringList{"numberValue('a', 1) 0", "numberValue('b', 2) 0"} << true;
    // In raw mode the quote after the backslash closes the value, which is x with a backslash
    // behind it. Then y opens a token, and the last quote opens a string that never closes, hence
    // false.
    QTest::newRow("backslash is no escape")
        << QStringLiteral(R"({"a": "x\"y"})")
        << QStringList{"beginObject(null) 0", R"(stringValue('a', 'x\') 0)"}
        << QStringList{"beginObject(null) 0", R"(stringValue('a', 'x\') 0)"} << false;
    QTest::newRow("backslash in array element")
        << QStringLiteral(R"(["a\"])") << QStringList{"beginArray(null) 0", R"(stringValue(null, 'a\') 0)"}
        << QStringList{"beginArray(null) 0", R"(stringValue(null, 'a\') 0)", "endArray 1", rel} << true;
    // With no array to match, the closer pops the frame of the reader the parse began with. Even a
    // reader that never pushes gets an end call and its release here, and the parse fails as no
    // reader is left.
    QTest::newRow("closing array at top level")
        << QStringLiteral("]") << QStringList{"endArray 0", rel} << QStringList{"endArray 0", rel} << false;
    QTest::newRow("closing object at top level") << QStringLiteral("  }") << QStringList{"endObject 0", rel}
                                                 << QStringList{"endObject 0", rel} << false;
    // The bracket flushes by the rules of an array although the innermost container is an object,
    // so the waiting key 'a' comes out as an element, followed by 1. Both were counted in the
    // object, so its reader sees endArray 2, the array's own reader endArray 0. The next row is
    // the mirror case with a brace.
    QTest::newRow("array bracket closes object")
        << QStringLiteral(R"([{"a": 1])")
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "stringValue(null, 'a') 0",
               "numberValue(null, 1) 1"}
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "stringValue(null, 'a') 0",
               "numberValue(null, 1) 1", "endArray 2", rel, "endArray 0", rel}
        << true;
    QTest::newRow("object brace closes array")
        << QStringLiteral(R"({"a": [1, 2})")
        << QStringList{"beginObject(null) 0", "beginArray('a') 0", "numberValue(null, 1) 0",
               "numberValue(null, 2) 1"}
        << QStringList{"beginObject(null) 0", "beginArray('a') 0", "numberValue(null, 1) 0",
               "numberValue(null, 2) 1", "endObject 2", rel, "endObject 0", rel}
        << true;
    QTest::newRow("empty text") << QString() << QStringList{} << QStringList{} << true;
    QTest::newRow("first character nul")
        << QStringLiteral(u"\0{\"a\": 1}") << QStringList{} << QStringList{} << true;
    // The NUL counts as the end of the text, and an object still open there is accepted. In the
    // rows below the same NUL falls inside a string, which is then a string left open, and that
    // fails.
    QTest::newRow("nul ends the text") << QStringLiteral(u"{\"a\": 1,\0\"b\": 2,}")
                                       << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0"}
                                       << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0"} << true;
    QTest::newRow("nul inside a string")
        << QStringLiteral(u"{\"a\": \"x\0y\"}") << QStringList{"beginObject(null) 0"}
        << QStringList{"beginObject(null) 0"} << false;
    QTest::newRow("nul inside a long string")
        << QStringLiteral(u"{\"a\": \"") + QString(40, QChar(u'x')) + QChar(u'\0') + QStringLiteral("\"}")
        << QStringList{"beginObject(null) 0"} << QStringList{"beginObject(null) 0"} << false;
    QTest::newRow("long strings")
        << QStringLiteral(R"({"%1": "%2", "b": ["%1"]})")
               .arg(QString(50, QChar(u'k')), QString(70, QChar(u'v')))
        << QStringList{"beginObject(null) 0",
               QStringLiteral("stringValue('%1', '%2') 0")
                   .arg(QString(50, QChar(u'k')), QString(70, QChar(u'v'))),
               "beginArray('b') 0", QStringLiteral("stringValue(null, '%1') 0").arg(QString(50, QChar(u'k')))}
        << QStringList{"beginObject(null) 0",
               QStringLiteral("stringValue('%1', '%2') 0")
                   .arg(QString(50, QChar(u'k')), QString(70, QChar(u'v'))),
               "beginArray('b') 0", QStringLiteral("stringValue(null, '%1') 0").arg(QString(50, QChar(u'k'))),
               "endArray 1", rel, "endObject 0", rel}
        << true;
    // The 1 has no delimiter behind it and is lost, yet the result is true: an open container is
    // no error at the end, an open string is one.
    QTest::newRow("unterminated object") << QStringLiteral(R"({"a": 1)") << QStringList{"beginObject(null) 0"}
                                         << QStringList{"beginObject(null) 0"} << true;
    QTest::newRow("unterminated string") << QStringLiteral(R"({"a)") << QStringList{"beginObject(null) 0"}
                                         << QStringList{"beginObject(null) 0"} << false;
    QTest::newRow("quote is last character")
        << QStringLiteral(R"({"a": ")") << QStringList{"beginObject(null) 0"}
        << QStringList{"beginObject(null) 0"} << false;
    QTest::newRow("lone quote") << QStringLiteral("\"") << QStringList{} << QStringList{} << false;
    const QStringList crlfPlain{"beginObject(null) 0", "numberValue('a', 1) 0", "stringValue('b', 'z') 0"};
    const QStringList crlfPushing{
        "beginObject(null) 0", "numberValue('a', 1) 0", "stringValue('b', 'z') 0", "endObject 0", rel};
    // Space around every part flushes again and again. With nothing open this must do nothing, or
    // the key would be gone before its value.
    QTest::newRow("line feeds") << QStringLiteral("{\n\"a\":\n1\n,\"b\":\t\"z\"\n}\n") << crlfPlain
                                << crlfPushing << true;
    QTest::newRow("carriage returns")
        << QStringLiteral("{\r\n\"a\":\r\n1\r\n,\"b\":\t\"z\"\r\n}\r\n") << crlfPlain << crlfPushing << true;
    QTest::newRow("non-ascii whitespace separates tokens")
        << QStringLiteral(u"[1\u00a02\u30003]")
        << QStringList{"beginArray(null) 0", "numberValue(null, 1) 0", "numberValue(null, 2) 1",
               "numberValue(null, 3) 2"}
        << QStringList{"beginArray(null) 0", "numberValue(null, 1) 0", "numberValue(null, 2) 1",
               "numberValue(null, 3) 2", "endArray 3", rel}
        << true;
    // The member name after a number is cleared, so it never comes back as a
    // stray array element.
    QTest::newRow("objects ending with a number in an array")
        << QStringLiteral(R"([{"a": 1}, {"b": 2}, "z"])")
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "numberValue('a', 1) 0",
               "beginObject(null) 0", "numberValue('b', 2) 0", "stringValue(null, 'z') 0"}
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "numberValue('a', 1) 0", "endObject 0",
               rel, "beginObject(null) 0", "numberValue('b', 2) 0", "endObject 0", rel,
               "stringValue(null, 'z') 0", "endArray 1", rel}
        << true;
    QTest::newRow("objects ending with true in an array")
        << QStringLiteral(R"([{"a": true}, {"b": null }, "z"])")
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "beginObject(null) 0",
               "stringValue(null, 'z') 0"}
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "endObject 0", rel, "beginObject(null) 0",
               "endObject 0", rel, "stringValue(null, 'z') 0", "endArray 1", rel}
        << true;
    // The brace gives out nothing for a key without a colon and leaves it waiting. The bracket
    // then flushes the outer array and finds it, so 'a' comes out as that array's element.
    QTest::newRow("key without value leaks out of its object")
        << QStringLiteral(R"([{"a"}])")
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "stringValue(null, 'a') 0"}
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "endObject 0", rel,
               "stringValue(null, 'a') 0", "endArray 1", rel}
        << true;
    // The space flushes by the rules of an array, which hands out 'k' as an element before 5 is
    // read. Without the space, as in ["k":"v"] further down, the key is still waiting when the
    // string comes, so both arrive in one call, which is not counted.
    QTest::newRow("space after colon flushes a waiting element")
        << QStringLiteral(R"(["k": 5])")
        << QStringList{"beginArray(null) 0", "stringValue(null, 'k') 0", "numberValue(null, 5) 1"}
        << QStringList{"beginArray(null) 0", "stringValue(null, 'k') 0", "numberValue(null, 5) 1",
               "endArray 2", rel}
        << true;
    // A colon does not end a token, so the space closes the token 1: which is no number, and the
    // key goes with it. The colon still holds, so 2 is given out with a null key.
    QTest::newRow("space after colon flushes an open token")
        << QStringLiteral(R"({"a": 1: 2})") << QStringList{"beginObject(null) 0", "numberValue(null, 2) 0"}
        << QStringList{"beginObject(null) 0", "numberValue(null, 2) 0", "endObject 0", rel} << true;
    QTest::newRow("number flushed by whitespace before brace")
        << QStringLiteral(R"([{"a": 1 }, 7])")
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "numberValue('a', 1) 0",
               "numberValue(null, 7) 0"}
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "numberValue('a', 1) 0", "endObject 0",
               rel, "numberValue(null, 7) 0", "endArray 1", rel}
        << true;
    // The colon holds until a comma, so both numbers are taken as values, but the key was used up
    // by the first.
    QTest::newRow("second number after one key has no key")
        << QStringLiteral(R"({"a": 1 2})")
        << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0", "numberValue(null, 2) 0"}
        << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0", "numberValue(null, 2) 0",
               "endObject 0", rel}
        << true;
    // Of the five elements only 'a', 2 and 'c' count, so the outer array ends with 3. The object,
    // the inner array and the member x leave the count alone.
    QTest::newRow("value count skips containers and members")
        << QStringLiteral(R"(["a", {"x": 1}, 2, ["b"], "c"])")
        << QStringList{"beginArray(null) 0", "stringValue(null, 'a') 0", "beginObject(null) 0",
               "numberValue('x', 1) 0", "numberValue(null, 2) 1", "beginArray(null) 0",
               "stringValue(null, 'b') 0", "stringValue(null, 'c') 2"}
        << QStringList{"beginArray(null) 0", "stringValue(null, 'a') 0", "beginObject(null) 0",
               "numberValue('x', 1) 0", "endObject 0", rel, "numberValue(null, 2) 1", "beginArray(null) 0",
               "stringValue(null, 'b') 0", "endArray 1", rel, "stringValue(null, 'c') 2", "endArray 3", rel}
        << true;
    QTest::newRow("numbers without commas")
        << QStringLiteral("[1 2 3]")
        << QStringList{"beginArray(null) 0", "numberValue(null, 1) 0", "numberValue(null, 2) 1",
               "numberValue(null, 3) 2"}
        << QStringList{"beginArray(null) 0", "numberValue(null, 1) 0", "numberValue(null, 2) 1",
               "numberValue(null, 3) 2", "endArray 3", rel}
        << true;
    // A string value ends its member by itself, so the next string is a key again even without a
    // comma. A number does not do this; it is the comma that clears the colon.
    QTest::newRow("missing comma after string")
        << QStringLiteral(R"({"a": "x" "b": 2})")
        << QStringList{"beginObject(null) 0", "stringValue('a', 'x') 0", "numberValue('b', 2) 0"}
        << QStringList{"beginObject(null) 0", "stringValue('a', 'x') 0", "numberValue('b', 2) 0",
               "endObject 0", rel}
        << true;
    // After the comma there is no colon, so 2 and 3 stand where a key belongs and are dropped
    // without a call.
    QTest::newRow("bare words in key position")
        << QStringLiteral(R"({"a": 1, 2 3})") << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0"}
        << QStringList{"beginObject(null) 0", "numberValue('a', 1) 0", "endObject 0", rel} << true;
    // The token opened by 1 stays open across the string. The string takes the key and ends the
    // member, so at the space the token has no colon any more and is dropped, as is the 2 after
    // it.
    QTest::newRow("token swallows a string")
        << QStringLiteral(R"({"a": 1"x" 2})") << QStringList{"beginObject(null) 0", "stringValue('a', 'x') 0"}
        << QStringList{"beginObject(null) 0", "stringValue('a', 'x') 0", "endObject 0", rel} << true;
    // The x keeps the token open through the brace, the key and the colon, so the 1 never starts a
    // token of its own. What the closing brace flushes begins with x and is no number.
    QTest::newRow("token spans an object")
        << QStringLiteral(R"([x{"b":1}])") << QStringList{"beginArray(null) 0", "beginObject(null) 0"}
        << QStringList{"beginArray(null) 0", "beginObject(null) 0", "endObject 0", rel, "endArray 0", rel}
        << true;
    QTest::newRow("member syntax inside array")
        << QStringLiteral(R"(["k":"v"])") << QStringList{"beginArray(null) 0", "stringValue('k', 'v') 0"}
        << QStringList{"beginArray(null) 0", "stringValue('k', 'v') 0", "endArray 0", rel} << true;
    QTest::newRow("number spellings of toDouble")
        << QStringLiteral("[1e3, -0.5, 007, .5, +1, 0x10, inf, 1e400, -0]")
        << QStringList{"beginArray(null) 0", "numberValue(null, 1000) 0", "numberValue(null, -0.5) 1",
               "numberValue(null, 7) 2", "numberValue(null, 0.5) 3", "numberValue(null, 1) 4",
               "numberValue(null, inf) 5", "numberValue(null, -0) 6"}
        << QStringList{"beginArray(null) 0", "numberValue(null, 1000) 0", "numberValue(null, -0.5) 1",
               "numberValue(null, 7) 2", "numberValue(null, 0.5) 3", "numberValue(null, 1) 4",
               "numberValue(null, inf) 5", "numberValue(null, -0) 6", "endArray 7", rel}
        << true;
}

void TestParser::events()
{
    QFETCH(QString, text);
    QFETCH(QStringList, plain);
    QFETCH(QStringList, pushing);
    QFETCH(bool, result);

    for (const bool pushes : {false, true}) {
        const QStringList& expected = pushes ? pushing : plain;
        // Starts as the opposite of what the row expects, so it matches only if the parse has set
        // it.
        bool done = !result;
        QCOMPARE(parseLog(text, pushes, &done), expected);
        QCOMPARE(done, result);
        // The device entry decodes the same text first.
        done = !result;
        QCOMPARE(parseDeviceLog(text.toUtf8(), pushes, &done), expected);
        QCOMPARE(done, result);
    }
}

void TestParser::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("plain"); // what a reader that never pushes gets
    QTest::addColumn<bool>("result");

    const QString begin = QStringLiteral("beginObject(null) 0");
    const QString array = QStringLiteral("beginArray(null) 0");
    const auto element
        = [](const QString& value) { return QStringLiteral("stringValue(null, '%1') 0").arg(value); };
    QTest::newRow("escaped quote in a value")
        << QStringLiteral("{\"a\": \"x\\\"y\"}") << QStringList{begin, "stringValue('a', 'x\"y') 0"} << true;
    QTest::newRow("escaped quote and backslash in a key")
        << QStringLiteral("{\"R \\\"Q3\\\" - C:\\\\dir\": 1}")
        << QStringList{begin, "numberValue('R \"Q3\" - C:\\dir', 1) 0"} << true;
    QTest::newRow("every short escape")
        << QStringLiteral("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]")
        << QStringList{array, element(QStringLiteral(u"\"\\/\b\f\n\r\t"))} << true;
    QTest::newRow("unicode escapes") << QStringLiteral("[\"\\u00e9\\u20AC\\u0041\"]")
                                     << QStringList{array, element(QStringLiteral(u"\u00e9\u20acA"))} << true;
    // The two escapes give one character of two units. The rows after it break the pair: each half
    // without its partner becomes U+FFFD, and whatever stood in the partner's place is still read
    // for itself.
    QTest::newRow("surrogate pair joined")
        << QStringLiteral("[\"a\\ud83d\\ude00b\"]")
        << QStringList{array, element(QStringLiteral(u"a\U0001F600b"))} << true;
    QTest::newRow("lone high surrogate") << QStringLiteral("[\"\\ud83dx\"]")
                                         << QStringList{array, element(QStringLiteral(u"\ufffdx"))} << true;
    QTest::newRow("high surrogate before another escape")
        << QStringLiteral("[\"\\ud83d\\u0041\"]") << QStringList{array, element(QStringLiteral(u"\ufffdA"))}
        << true;
    // The first high surrogate finds another high one behind it and is replaced; the second must
    // then still be free to join with the low one.
    QTest::newRow("two high surrogates")
        << QStringLiteral("[\"\\ud83d\\ud83d\\ude00\"]")
        << QStringList{array, element(QStringLiteral(u"\ufffd\U0001F600"))} << true;
    QTest::newRow("lone low surrogate")
        << QStringLiteral("[\"\\ude00\"]") << QStringList{array, element(QStringLiteral(u"\ufffd"))} << true;
    QTest::newRow("short unicode escape") << QStringLiteral("[\"\\u12x\", \"\\u\"]")
                                          << QStringList{array, element(QStringLiteral(u"\ufffdx")),
                                                 QStringLiteral(u"stringValue(null, '\ufffd') 1")}
                                          << true;
    // An escape JSON does not know is no failure: the backslash and the character after it both
    // stay.
    QTest::newRow("unknown escape kept")
        << QStringLiteral("[\"\\q\\'\"]") << QStringList{array, element("\\q\\'")} << true;
    // Two backslashes are one escape, so the quote behind them is free to close the key. Looking
    // only at the unit before the quote would miss this.
    QTest::newRow("escaped backslash before the closing quote")
        << QStringLiteral("{\"a\\\\\": \"b\"}") << QStringList{begin, "stringValue('a\\', 'b') 0"} << true;
    QTest::newRow("plain strings stay views")
        << QStringLiteral("{\"a\": [\"b\"]}") << QStringList{begin, "beginArray('a') 0", element("b")}
        << true;
    // The escaped quote belongs to the value, which then has no closing quote. Raw mode reads the
    // same text as a finished string.
    QTest::newRow("escaped quote leaves the string open")
        << QStringLiteral("{\"a\": \"x\\\"}") << QStringList{begin} << false;
    QTest::newRow("lone backslash key opens a string")
        << QStringLiteral("{\"\\\": 1}") << QStringList{begin} << false;
    QTest::newRow("backslash before the end") << QStringLiteral(u"[\"a\\") << QStringList{array} << false;
    // The NUL ends the text even where an escape would need one more character, so the string is
    // left open.
    QTest::newRow("backslash before a nul") << QStringLiteral(u"[\"a\\\0\"]") << QStringList{array} << false;
}

// The same cases for both entries; the raw mode's own cases are in events.
void TestParser::escapes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, plain);
    QFETCH(bool, result);

    bool done = !result;
    QCOMPARE(parseLog(text, false, &done, json::StringMode::Escaped), plain);
    QCOMPARE(done, result);
    done = !result;
    QCOMPARE(parseDeviceLog(text.toUtf8(), false, &done, json::StringMode::Escaped), plain);
    QCOMPARE(done, result);
}

// Strings without escapes are still views into the text (keys) or copies
// (values); a decoded key is a view of the parser's scratch.
void TestParser::escapedViewsAndCopies()
{
    const QString text = QStringLiteral(R"({"key": "value", "list": ["el", 3, {"o": [4]}], "n": 5})");
    ViewChecker checker(text);
    json::Parser parser;
    parser.setStringMode(json::StringMode::Escaped);
    // The text has no escapes, so it must give the same views and copies in this mode as in
    // viewsAndCopies(), which parses it raw.
    QVERIFY(parser.parse(text, &checker));
    QCOMPARE(checker.mViews, 5);
    QCOMPARE(checker.mCopies, QStringList{"value"});
}

// A backslash right before a closing quote sets the weaker flag. It becomes a tell only if what
// follows could not stand behind a finished string: a space, a line feed, a comma, a colon, a
// closer or the end leave it undecided. A tell means that the quote was most likely an escaped
// one.
void TestParser::tells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tell");
    QTest::addColumn<bool>("backslashQuote");
    QTest::addColumn<int>("callsBeforeStop"); // with stop at tell; -1 when it does not stop there

    QTest::newRow("escaped quote in a key") << QStringLiteral("{\"a \\\"b\\\"\": 1}") << true << true << 1;
    // The stop comes before the string in question is handed out, so only beginObject has been
    // called, for a value as for a key.
    QTest::newRow("escaped quote in a value") << QStringLiteral("{\"a\": \"x\\\"y\"}") << true << true << 1;
    QTest::newRow("lone backslash key") << QStringLiteral("{\"\\\": 1, \"b\\\"]}") << false << true << -1;
    const QList<QPair<const char*, const char*>> followers{{"space", " "}, {"line feed", "\n"},
        {"comma", ","}, {"colon", ":"}, {"bracket", "]"}, {"brace", "}"}};
    for (const auto& [name, follower] : followers)
        QTest::newRow(qPrintable(QStringLiteral("followed by a %1").arg(QLatin1String(name))))
            << QStringLiteral("[\"a\\\"%1").arg(QLatin1String(follower)) << false << true << -1;
    QTest::newRow("at the end") << QStringLiteral("[\"a\\\"") << false << true << -1;
    // The x behind the NUL must not count as a follower, since the text has ended by then.
    QTest::newRow("before a nul") << QStringLiteral(u"[\"a\\\"\0x") << false << true << -1;
    QTest::newRow("followed by a quote") << QStringLiteral("[\"a\\\"\"]") << true << true << 1;
    QTest::newRow("plain text") << QStringLiteral("{\"a\": \"b\", \"c\": [1, \"d\"]}") << false << false
                                << -1;
    // Here a letter follows the closing quote, but no backslash stands before that quote, so
    // neither flag is set.
    QTest::newRow("backslash inside") << QStringLiteral("[\"a\\b\"x]") << false << false << -1;
}

// Only the raw mode watches; the flags are the same through the device.
void TestParser::tells()
{
    QFETCH(QString, text);
    QFETCH(bool, tell);
    QFETCH(bool, backslashQuote);
    QFETCH(int, callsBeforeStop);

    // The flags have to be the same whether or not the parser stops at a tell. Only with stopping
    // on does a tell make parse() fail, after the number of calls given in the row.
    for (const bool stop : {false, true}) {
        for (const bool device : {false, true}) {
            json::Parser parser;
            parser.setStopAtTell(stop);
            Recorder reader;
            QByteArray bytes = text.toUtf8();
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            const bool done = device ? parser.parse(&buffer, &reader) : parser.parse(text, &reader);
            QCOMPARE(parser.sawTell(), tell);
            QCOMPARE(parser.sawBackslashQuote(), backslashQuote);
            if (stop && callsBeforeStop >= 0) {
                QVERIFY(!done);
                QCOMPARE(reader.mLog.size(), callsBeforeStop);
            }
        }
    }
}

// Lines and columns count from 1. A parse that succeeds leaves 0 and 0, so these also mean that
// there was no place where it stopped.
void TestParser::stopPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");

    QTest::newRow("read to the end") << QStringLiteral("{\"a\": 1}") << true << qint64(0) << qint64(0);
    QTest::newRow("stray closer") << QStringLiteral("]") << false << qint64(1) << qint64(1);
    // A string left open is reported at its opening quote, not at the end of the text: two spaces,
    // "a", a colon and a space put that quote in column 8.
    QTest::newRow("string left open") << QStringLiteral("{\n  \"a\": \"x") << false << qint64(2) << qint64(8);
    QTest::newRow("crlf is one break") << QStringLiteral("{\r\n\r\n}]") << false << qint64(3) << qint64(2);
    QTest::newRow("lone cr breaks a line") << QStringLiteral("[\r]]") << false << qint64(2) << qint64(2);
    QTest::newRow("lf cr is two breaks") << QStringLiteral("[\n\r]]") << false << qint64(3) << qint64(2);
    // The emoji is two units in UTF-16 but one column. Counted that way the surplus bracket stands
    // in column 11; counted in units it would be 12.
    QTest::newRow("columns count code points")
        << QStringLiteral(u"[\"\U0001F600\", \"\u00e9\"]]") << false << qint64(1) << qint64(11);
    // The string opened in column 2 never closes before the NUL, so the position is that of its
    // quote.
    QTest::newRow("nul ends a string") << QStringLiteral(u"[\"ab\0\"]") << false << qint64(1) << qint64(2);
    QTest::newRow("nul ends the text") << QStringLiteral(u"[1,\n 2\0]]") << true << qint64(0) << qint64(0);
    QString wide = QStringLiteral("[");
    for (int i = 0; i < 30000; ++i)
        wide += QStringLiteral(u"\"\U0001F600\",");
    // Each of the 30000 pieces is four code points though five units. The opening bracket, 120000
    // columns and the three characters 1]] put the last bracket in column 120004.
    QTest::newRow("one long line") << wide + QStringLiteral("1]]") << false << qint64(1)
                                   << qint64(1 + 4 * 30000 + 3);
    QString tall = QStringLiteral("[");
    for (int i = 0; i < 30000; ++i)
        tall += QStringLiteral("1,\r\n");
    QTest::newRow("many lines") << tall + QStringLiteral("  ]]") << false << qint64(30001) << qint64(4);
    // The bracket and 65535 spaces put the CR at offset 65536 and the LF right behind it. Were the
    // two counted separately because they came in different windows, the line would be 3.
    QTest::newRow("cr lf across a window's edge")
        << QStringLiteral("[") + QString(65535, QChar(u' ')) + QStringLiteral("\r\n]]") << false << qint64(2)
        << qint64(2);
}

// The same through the device, whose text goes by in windows, and through a
// pipe, whose text is counted as it goes.
void TestParser::stopPosition()
{
    QFETCH(QString, text);
    QFETCH(bool, result);
    QFETCH(qint64, line);
    QFETCH(qint64, column);

    // 0 parses the string, 1 the buffer and 2 the pipe. All three must agree on the result and on
    // the place.
    for (const int entry : {0, 1, 2}) {
        json::Parser parser;
        json::Reader reader;
        QByteArray bytes = text.toUtf8();
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        Endless pipe(bytes); // NULs after the text end it as its end would
        const bool done = entry == 0 ? parser.parse(text, &reader)
            : entry == 1             ? parser.parse(&buffer, &reader)
                                     : parser.parse(&pipe, &reader);
        QCOMPARE(done, result);
        QCOMPARE(parser.stopLine(), line);
        QCOMPARE(parser.stopColumn(), column);
    }
}

void TestParser::readerOverridingNothingWalksDocument()
{
    // The methods of json::Reader itself must do as a reader, with containers of both kinds nested
    // in each other. The comma before the last bracket is no error: a comma only ends what stands
    // before it.
    QString text = QStringLiteral("[");
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral(R"({"k": "v%1", "down": ["Key", %1, 2.5, {"x": [[]]}]},)").arg(i);
    text += QStringLiteral("]");
    json::Parser parser;
    json::Reader reader;
    QVERIFY(parser.parse(text, &reader));
    QVERIFY(!parser.parse(QStringLiteral("[]]"), &reader));
    QVERIFY(!parser.parse(QStringLiteral("{\"a"), &reader));
}

void TestParser::viewsAndCopies()
{
    const QString text = QStringLiteral(R"({"key": "value", "list": ["el", 3, {"o": [4]}], "n": 5})");
    ViewChecker checker(text);
    json::Parser parser;
    QVERIFY(parser.parse(text, &checker));
    QCOMPARE(checker.mViews, 5); // list, el, o, n and key
    QCOMPARE(checker.mCopies, QStringList{"value"});
}

void TestParser::pushingAnotherReader()
{
    json::Parser parser;
    Delegator parent;
    // The child reports beginObject for the inner object but no end, since it does not push
    // itself. Its array ends with 2, for "x" and 1. After its release the parent is the nearest
    // reader again and gets 'c'.
    QVERIFY(parser.parse(QStringLiteral(R"({"a": ["x", 1, {"b": 2}], "c": 3})"), &parent));
    QCOMPARE(parent.mLog, (QStringList{"beginObject(null) 0", "beginArray('a') 0", "numberValue('c', 3) 0"}));
    QCOMPARE(parent.mChild.mLog,
        (QStringList{"stringValue(null, 'x') 0", "numberValue(null, 1) 1", "beginObject(null) 0",
            "numberValue('b', 2) 0", "endArray 2", rel}));
}

void TestParser::pushReaderRefusesNull()
{
    class NullPusher : public json::Reader
    {
    public:
        void beginObject(json::Stack& stack, const QString&) override { mPushed = stack.pushReader(nullptr); }
        // Starts true, so that a parser that never called beginObject() would fail the check as
        // well. The refused push must leave the stack as it was, and the parse goes on to succeed.
        bool mPushed = true;
    };
    json::Parser parser;
    NullPusher reader;
    QVERIFY(parser.parse(QStringLiteral("{}"), &reader));
    QVERIFY(!reader.mPushed);
}

void TestParser::valueCountOfEmptyStack()
{
    json::Parser parser;
    QCOMPARE(parser.valueCount(), 0);
    Recorder reader;
    QVERIFY(!parser.parse(QStringLiteral("[1, 2]]"), &reader)); // pops every frame
    QCOMPARE(parser.valueCount(), 0);
}

void TestParser::nullArgumentsFail()
{
    json::Parser parser;
    Recorder reader;
    QBuffer buffer;
    buffer.setData("{\"a\": 1}");
    buffer.open(QIODevice::ReadOnly);
    // nullptr picks the device overload, as turning it into a pointer ranks above building a
    // QString from it.
    QVERIFY(!parser.parse(nullptr, &reader));
    QVERIFY(!parser.parse(&buffer, nullptr));
    QVERIFY(!parser.parse(QStringLiteral("{}"), nullptr));
    // The failing calls must be refused before the reader hears anything.
    QVERIFY(reader.mLog.isEmpty());
}

// A parse that ends with containers open leaves their frames behind. The next parse and the
// parser's destructor must drop them without an end call or released(), as a reader from an
// earlier parse need not exist any more.
void TestParser::leftoverFramesAreNotCalled()
{
    Recorder reader(true);
    {
        json::Parser parser;
        // Three containers are open at the end, each with this reader pushed on it. The 1 has no
        // delimiter after it and gives no call.
        QVERIFY(parser.parse(QStringLiteral(R"({"a": {"b": [1)"), &reader));
        QCOMPARE(
            reader.mLog, (QStringList{"beginObject(null) 0", "beginObject('a') 0", "beginArray('b') 0"}));
        reader.mLog.clear();
        // The array starts from an empty stack: were the old frames still there, the log would
        // show their end calls or another count.
        QVERIFY(parser.parse(QStringLiteral("[2]"), &reader));
        QCOMPARE(
            reader.mLog, (QStringList{"beginArray(null) 0", "numberValue(null, 2) 0", "endArray 1", rel}));
        reader.mLog.clear();
        QVERIFY(parser.parse(QStringLiteral("[[["), &reader));
        reader.mLog.clear();
    }
    // Empty only if destroying the parser, with three arrays still open, called nothing.
    QVERIFY(reader.mLog.isEmpty());
}

void TestParser::parserIsReusable()
{
    const QString text = QStringLiteral(R"([{"a": [1, {"b": "c"}]}, "d"])");
    bool done = false;
    // The yardstick comes from a parser of its own, so the three rounds on one parser are also
    // compared with a first use.
    const QStringList once = parseLog(text, true, &done);
    json::Parser parser;
    Recorder reader(true);
    for (int i = 0; i < 3; ++i) {
        reader.mLog.clear();
        QVERIFY(parser.parse(text, &reader));
        QCOMPARE(reader.mLog, once);
    }
}

void TestParser::deviceWithByteOrderMark()
{
    const QString text = QStringLiteral(u"{\"k\u00e9y\": [\"\u20ac\", 1.5]}");
    QByteArray utf16("\xff\xfe", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bool done = false;
    const QStringList expected = parseLog(text, false, &done);
    QVERIFY(done);
    // Two begin calls, a string and a number. The check keeps the comparisons below from passing
    // on two empty logs.
    QCOMPARE(expected.size(), 4);
    QCOMPARE(parseDeviceLog(utf16, false, &done), expected);
    QCOMPARE(parseDeviceLog("\xef\xbb\xbf" + text.toUtf8(), false, &done), expected);
}

// Every 16-bit unit that QChar::isSpace names ends a token; no other
// ordinary unit does.
void TestParser::whitespaceIsQCharIsSpace()
{
    json::Parser parser;
    Recorder reader;
    for (int u = 1; u < 0x10000; ++u) {
        const QChar c(char16_t(u), 0);
        // These have a meaning of their own in the walk, so the two digits would be split or
        // swallowed for another reason than space. NUL is left out by starting at 1.
        if (QStringLiteral("{}[]:,\"").contains(c))
            continue;
        reader.mLog.clear();
        const QString text = QStringLiteral("[1") + QChar(char16_t(u)) + QStringLiteral("2]");
        QVERIFY(parser.parse(text, &reader));
        // Three lines are beginArray and the numbers 1 and 2. Without a split there is one token,
        // which gives one number when the unit is a digit, as in 152, and none when it is not, as
        // in 1x2.
        const bool split = reader.mLog.size() == 3;
        if (split != QChar(char16_t(u)).isSpace())
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0'))));
    }
}

void TestParser::numbersConvertLikeToDouble_data()
{
    QTest::addColumn<QString>("token");
    // Besides plain decimals the list has values around 2^53, where doubles stop holding every
    // integer, more digits than a double can keep, values that overflow or vanish, and tokens that
    // are not numbers at all.
    for (const char* token : {"0", "-0", "1", "-1", "120", "40.25", "0.1", "0.3", "-0.0", "2.5", "007", "00",
             "1.", ".5", "-.5", "+1", "1e5", "1E-5", "1e400", "1e-400", "inf", "-inf", "nan", "Infinity",
             "0x10", "1_0", "9007199254740992", "9007199254740993", "9007199254740991.5",
             "123456789012345678", "1234567890123456789", "12345678901234567890", "0.1234567890123456789",
             "0.0000000000000000000001", "4.35", "1.7976931348623157e308", "17976931348623157",
             "3.14159265358979", "-", "--1", "1-", "1.2.3", "e5", "0.", "12a", "1234", "12345", "-9999",
             "10000.5", "9a99", "1e"}) {
        QTest::newRow(token) << QString::fromLatin1(token);
    }
}

void TestParser::numbersConvertLikeToDouble()
{
    QFETCH(QString, token);
    bool ok = false;
    const double expected = token.toDouble(&ok);
    // Spaces after the token give the conversion room to read it without
    // minding the end of the text, which it does differently.
    for (const QString& text : {QStringLiteral("[%1]").arg(token), QStringLiteral("{\"k\": %1}").arg(token),
             QStringLiteral("[%1%2]").arg(token, QString(24, QLatin1Char(' ')))}) {
        class Numbers : public json::Reader
        {
        public:
            void numberValue(json::Stack&, const QString&, double value) override { mValues << value; }
            QList<double> mValues;
        } numbers;
        json::Parser parser;
        QVERIFY(parser.parse(text, &numbers));
        QCOMPARE(numbers.mValues.size(), ok ? 1 : 0);
        if (ok) {
            // NaN is unequal to itself and has many bit patterns, so only its kind is checked.
            // Other values are compared byte by byte, since == would take -0 for 0 and let a sign
            // error pass.
            if (std::isnan(expected))
                QVERIFY(std::isnan(numbers.mValues[0]));
            else
                QVERIFY(std::memcmp(&expected, &numbers.mValues[0], sizeof expected) == 0);
        }
    }
}

// Plain decimals of every length, including ones at the edge of exactness.
void TestParser::randomNumbersConvertLikeToDouble()
{
    QRandomGenerator random(20261218);
    QStringList tokens;
    for (int i = 0; i < 20000; ++i) {
        QString token;
        if (random.bounded(3) == 0)
            token += QLatin1Char('-');
        // One to 20 digits before the point, so some tokens have more digits than a double or a
        // 64-bit integer can hold.
        const int whole = random.bounded(1, 21);
        // The first digit of a longer number is drawn from 1 to 9, so there are no leading zeros;
        // a single digit may be 0.
        for (int d = 0; d < whole; ++d)
            token += QChar(u'0' + random.bounded(d == 0 && whole > 1 ? 1 : 0, 10));
        if (random.bounded(2)) {
            token += QLatin1Char('.');
            const int fraction = random.bounded(1, 24);
            for (int d = 0; d < fraction; ++d)
                token += QChar(u'0' + random.bounded(10));
        }
        tokens << token;
    }
    // All tokens go through one parse. Each is a valid number and gives one call, so value i
    // belongs to token i; the size check below has to hold before they are compared by index.
    QString text = QStringLiteral("[") + tokens.join(QLatin1Char(',')) + QStringLiteral("]");
    class Numbers : public json::Reader
    {
    public:
        void numberValue(json::Stack&, const QString&, double value) override { mValues << value; }
        QList<double> mValues;
    } numbers;
    json::Parser parser;
    QVERIFY(parser.parse(text, &numbers));
    QCOMPARE(numbers.mValues.size(), tokens.size());
    for (int i = 0; i < tokens.size(); ++i) {
        const double expected = tokens[i].toDouble();
        if (std::memcmp(&expected, &numbers.mValues[i], sizeof expected) != 0)
            QFAIL(qPrintable(tokens[i]));
    }
}

// Fragments that meet every rule of the walk, strung together at random.
void TestParser::sameAsPlainWalkOnRandomText()
{
    // Some pieces are whole values and some are torn ones, such as a lone quote, half a surrogate
    // pair or a short escape. Strung together they can form strings and escapes across the joints.
    const QStringList pieces{
        "{",
        "}",
        "[",
        "]",
        ":",
        ",",
        " ",
        "\n",
        "\r\n",
        "    ",
        "\t",
        QStringLiteral(u"\u00a0"),
        QStringLiteral(u"\u3000"),
        "\"down\"",
        "\"k\"",
        "\"\"",
        "\"a b\"",
        "\"x\\\"",
        "\"",
        "\\",
        "1",
        "-2.5",
        "1e3",
        "007",
        ".5",
        "1.",
        "-0",
        "120",
        "9007199254740993",
        "0.1",
        "true",
        "null",
        "x",
        "+1",
        "inf",
        "1e400",
        QStringLiteral(u"\u00e9"),
        QString(QChar(u'\0')),
        "\"" + QString(40, QChar(u'y')) + "\"",
        "{\"down\": [\"Save\", 120, 40]}",
        "[{\"a\": 1}, {\"b\": true}]",
        ": ",
        ", ",
        "\": ",
        "\\\"",
        "\\\\",
        "\\u00e9",
        "\\ud83d",
        "\\ude00",
        "\\u12",
        "\\n",
        "\"a\\\"b\"",
    };
    QRandomGenerator random(4242);
    for (int round = 0; round < 4000; ++round) {
        const QString text = randomPieces(random, pieces, 60);
        for (const bool pushes : {false, true}) {
            // Each text is walked four ways, as escapes change where a string ends and pushing
            // changes which frames lie on the stack.
            for (const bool escaped : {false, true}) {
                Recorder expected(pushes);
                ReferenceWalk reference(escaped);
                const bool expectedResult = reference.parse(text, &expected);
                Recorder actual(pushes);
                json::Parser parser;
                parser.setStringMode(escaped ? json::StringMode::Escaped : json::StringMode::Raw);
                const bool result = parser.parse(text, &actual);
                if (result != expectedResult || actual.mLog != expected.mLog) {
                    qWarning() << text << pushes << escaped << result << actual.mLog << expectedResult
                               << expected.mLog;
                    QFAIL("differs from the plain walk");
                }
            }
        }
        // The second comparison uses two readers that hand containers to each other. With a single
        // Recorder, a call to the wrong frame's reader would go unseen, as every frame holds the
        // same one.
        QStringList expectedLog;
        Juggler a(&expectedLog, QStringLiteral("a"));
        Juggler b(&expectedLog, QStringLiteral("b"));
        a.mOther = &b;
        b.mOther = &a;
        ReferenceWalk reference;
        const bool expectedResult = reference.parse(text, &a);
        QStringList actualLog;
        // This pair carries the same names as the first, so the two logs can be compared as they
        // are. It is a new pair because each reader is bound to its log.
        Juggler c(&actualLog, QStringLiteral("a"));
        Juggler d(&actualLog, QStringLiteral("b"));
        c.mOther = &d;
        d.mOther = &c;
        json::Parser parser;
        if (parser.parse(text, &c) != expectedResult || actualLog != expectedLog) {
            qWarning() << text << actualLog << expectedLog;
            QFAIL("a pair of readers differs from the plain walk");
        }
    }
}

// A device's text is walked in windows of some ten thousand characters; keys,
// tokens, strings and space runs cut by a window's edge, and pieces longer
// than a window, must make no difference. The texts are mostly well formed,
// so that they run on over many windows, with stray pieces among them.
void TestParser::sameAsPlainWalkAcrossWindows()
{
    const QStringList scalars{
        "1",
        "-2.5",
        "1e3",
        "120",
        "0.1",
        "9007199254740993",
        "true",
        "null",
        "\"down\"",
        "\"\"",
        QStringLiteral(u"\"k\u00e9y \U0001F600\""),
    };
    // Odd rounds read escaped, with escapes among their scalars.
    const QStringList escapedScalars
        = scalars + QStringList{QStringLiteral(R"("a\"b\\c\u00e9\ud83d\ude00")")};
    // Declared before value, which captures it by reference and so sees what each round sets.
    bool escaped = false;
    // Three of the six entries are empty, so about half the gaps have no space at all.
    const QStringList gaps{"", "", "", " ", "\r\n        ", QStringLiteral(u"\u00a0")};
    // The first three are a few thousand characters long, the last three 150000 and more. The
    // order matters, as the picking below takes the first three by number.
    const QStringList longs{"\"" + QString(3000, QChar(u'y')) + "\"", QString(2000, QChar(u'7')),
        QString(5000, QChar(u' ')), "\"" + QString(300000, QChar(u'z')) + "\"", QString(200000, QChar(u'\t')),
        QString(150000, QChar(u'5'))};
    const QStringList strays{":", ",", "{", "[", "}", "]", "\"", "x", QString(QChar(u'\0'))};
    QRandomGenerator random(777);
    const auto pick = [&random](const QStringList& list) { return list[random.bounded(list.size())]; };
    // A std::function, because the lambda calls itself for nested values and a plain auto cannot
    // be named inside its own definition.
    std::function<void(QString&, int)> value = [&](QString& text, int depth) {
        const QStringList& scalarsOf = escaped ? escapedScalars : scalars;
        text += pick(gaps);
        if (random.bounded(3000) == 0)
            text += pick(strays);
        // One value in a thousand gets a long piece, and four times out of five it comes from the
        // first three. This keeps the giant ones rare, so most texts stay near their drawn size.
        if (random.bounded(1000) == 0)
            text += pick(longs.mid(0, random.bounded(5) == 0 ? longs.size() : 3));
        // 0 is a scalar, 1 an object, 2 and 3 an array. Below depth 4 only scalars are drawn,
        // which ends the recursion.
        const int kind = depth > 4 ? 0 : random.bounded(4);
        if (kind == 0) {
            text += pick(scalarsOf);
        } else {
            const bool object = kind == 1;
            text += object ? "{" : "[";
            const int count = random.bounded(6);
            for (int i = 0; i < count; ++i) {
                if (i)
                    text += ",";
                // Any scalar may stand as a key, numbers and words included. Such text is not
                // JSON, but the plain walk says what is expected of it.
                if (object)
                    text += pick(gaps) + pick(scalarsOf) + pick(gaps) + ":";
                value(text, depth + 1);
            }
            text += pick(gaps) + (object ? "}" : "]");
        }
    };
    for (int round = 0; round < 30; ++round) {
        escaped = round % 2 == 1;
        QString text = "[";
        const int size = random.bounded(30000, 300000);
        while (text.size() < size) {
            value(text, 0);
            text += ",";
        }
        // These are rounds 4, 9, 14 and so on, so both the raw and the escaped mode meet an open
        // string.
        if (round % 5 == 4) // a string left open over several windows
            text += "\"" + QString(200000, QChar(u'q'));
        QByteArray bytes = text.toUtf8();
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        for (const bool pushes : {false, true}) {
            Recorder expected(pushes);
            ReferenceWalk reference(escaped);
            const bool expectedResult = reference.parse(text, &expected);
            Recorder actual(pushes);
            json::Parser parser;
            parser.setStringMode(escaped ? json::StringMode::Escaped : json::StringMode::Raw);
            // The pass before has moved the buffer's position, so each one starts by going back.
            QVERIFY(buffer.seek(0));
            const bool result = parser.parse(&buffer, &actual);
            if (result != expectedResult || actual.mLog != expected.mLog) {
                // Only sizes are printed, as a text here can have hundreds of thousands of
                // characters. With the fixed seed the round number is enough to build the text
                // again.
                qWarning() << round << pushes << escaped << result << expectedResult << actual.mLog.size()
                           << expected.mLog.size();
                QFAIL("differs from the plain walk");
            }
        }
    }
}

// A million open brackets, each taken over by the reader for itself as the
// trace reader does, cost a few bytes each.
void TestParser::deepTextCostsLittleStack()
{
    class Taker : public json::Reader
    {
    public:
        void beginObject(json::Stack& stack, const QString&) override { stack.pushReader(this); }
        void beginArray(json::Stack& stack, const QString&) override { stack.pushReader(this); }
    } taker;
    constexpr int Depth = 1000000;
    QString text = QString(Depth / 2, QChar(u'[')) + QString(Depth / 2, QChar(u'{'));
    json::Parser parser;
    // Nothing is ever closed, and open containers at the end are accepted, so the result is true.
    QVERIFY(parser.parse(text, &taker));
    // Each bracket puts both a container and a reader on the stack, and together they may take 8
    // bytes on average. A frame with a pointer and a count for each level, as in ReferenceWalk,
    // would go far beyond this.
    QVERIFY2(parser.stackBytes() <= std::size_t(Depth) * 8, qPrintable(QString::number(parser.stackBytes())));
    // Counts covered by a deep stack come back.
    text = QStringLiteral("[1, 2, ") + QString(1000, QChar(u'[')) + QString(1000, QChar(u']'))
        + QStringLiteral(", 3]");
    // The 3 comes after a thousand arrays have opened and closed. It must arrive with count 2, for
    // the 1 and the 2 read before them; the nested array itself is not counted.
    Recorder recorder(true);
    QVERIFY(parser.parse(text, &recorder));
    QVERIFY(recorder.mLog.contains(QStringLiteral("numberValue(null, 3) 2")));
}

// Only a text that stops inside a string fails, be it after a plain character or after a
// backslash. An open object, an unfinished token or a run of spaces is accepted.
void TestParser::endlessDeviceEndsAtNul_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("result");
    QTest::newRow("at once") << QByteArray() << true;
    QTest::newRow("after a value") << QByteArray("{\"a\": 1,") << true;
    QTest::newRow("in a string") << QByteArray("{\"a\": \"xyz") << false;
    QTest::newRow("in an escape") << QByteArray("{\"a\": \"x\\") << false;
    QTest::newRow("in a token") << QByteArray("[12") << true;
    QTest::newRow("in spaces") << QByteArray("[    ") << true;
}

// The text ends at its first NUL, so a device that never ends is read only
// a little past it.
void TestParser::endlessDeviceEndsAtNul()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, result);
    // Raw and escaped strings end by different rules, so both searches have to notice the NUL.
    for (const auto mode : {json::StringMode::Raw, json::StringMode::Escaped}) {
        Endless device(head);
        json::Parser parser;
        parser.setStringMode(mode);
        Recorder reader;
        QCOMPARE(parser.parse(&device, &reader), result);
        // A parser that waited for the device to end would never get here. The bound counts what
        // the device handed out, so reading ahead is allowed as long as it stays under 1 MiB.
        QVERIFY(device.mGiven < 1024 * 1024);
    }
}

void TestParser::cancelStopsWithinAWindow()
{
    class Canceller : public json::Reader
    {
    public:
        void numberValue(json::Stack&, const QString&, double) override
        {
            ++mNumbers;
            // The reader sets the flag from inside a call, which puts the cancelling in the middle
            // of the walk without a second thread and its timing.
            mCancel = true;
        }
        std::atomic<bool> mCancel{false};
        int mNumbers = 0;
    } reader;
    QByteArray bytes = "[";
    for (int i = 0; i < 200000; ++i)
        bytes += "1, ";
    bytes += "1]";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    json::Parser parser;
    parser.setCancel(&reader.mCancel);
    QVERIFY(!parser.parse(&buffer, &reader));
    QVERIFY(parser.cancelled());
    // The text has 200001 numbers. At least one must have come, as it is what sets the flag, and
    // fewer than half may follow before the parser looks at it.
    QVERIFY(reader.mNumbers > 0 && reader.mNumbers < 100000);
    // Set before the parse, it stops it before any call.
    buffer.seek(0);
    reader.mNumbers = 0;
    // The flag is still set from the first pass and nothing clears it in between.
    QVERIFY(!parser.parse(&buffer, &reader));
    QCOMPARE(reader.mNumbers, 0);
    // A parse that is not cancelled says so.
    reader.mCancel = false;
    // Taking the pointer away makes the next parse one that cannot be cancelled, so cancelled()
    // has to be about the latest parse and not about an earlier one.
    parser.setCancel(nullptr);
    buffer.seek(0);
    QVERIFY(parser.parse(&buffer, &reader));
    QVERIFY(!parser.cancelled());
}

void TestParser::bytesReadAreStored()
{
    QByteArray bytes = "[" + QByteArray(300000, ' ') + "]";
    for (const bool sequential : {false, true}) {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        Endless pipe(bytes);
        std::atomic<qint64> read{0};
        json::Parser parser;
        parser.setBytesRead(&read);
        json::Reader reader;
        // The cast gives both arms of the ?: one type, to which the other pointer converts by
        // itself.
        QVERIFY(parser.parse(sequential ? static_cast<QIODevice*>(&pipe) : &buffer, &reader));
        // The pipe goes on with NULs after the text, and those read along with its end count too,
        // so only a lower bound holds. The buffer ends with the text, so its count is exact.
        if (sequential)
            QVERIFY(read >= bytes.size());
        else
            QCOMPARE(read.load(), qint64(bytes.size()));
    }
}

// One call is made for an array of exactly four elements: a number, a string that is not empty and
// has no backslash, and two more numbers, parted by commas. Rows with 0 each break one of these
// conditions and must come through the separate calls instead.
void TestParser::flatArrays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flat"); // arrays taken in one call

    QTest::newRow("event") << QStringLiteral("{\"down\": [0, \"Save\", 120, 40]}") << 1;
    QTest::newRow("compact") << QStringLiteral("{\"down\":[0,\"Save\",120,40],\"up\":[1,\"Save\",120,40]}")
                             << 2;
    // Spaces, tabs and line breaks may stand around each element. A no-break space, in a row
    // further down, may not, although the general walk takes it as space too.
    QTest::newRow("spaces and line breaks")
        << QStringLiteral("[[ 0 ,\n  \"k\" ,\r\n 1\t, 2 ] , [0,\"k\",1,2]   ]") << 2;
    QTest::newRow("signs and fractions") << QStringLiteral("[[-1.5, \"k\", -0, 2.25]]") << 1;
    QTest::newRow("no key") << QStringLiteral("[0, \"k\", 1, 2]") << 1;
    QTest::newRow("exponent") << QStringLiteral("[[1e3, \"k\", 1, 2]]") << 0;
    QTest::newRow("leading zeros") << QStringLiteral("[[007, \"k\", 1, 2]]") << 0;
    QTest::newRow("big integer") << QStringLiteral("[[0, \"k\", 9007199254740993, 2]]") << 0;
    QTest::newRow("five elements") << QStringLiteral("[[0, \"k\", 1, 2, 3]]") << 0;
    QTest::newRow("three elements") << QStringLiteral("[[0, \"k\", 1]]") << 0;
    QTest::newRow("trailing comma") << QStringLiteral("[[0, \"k\", 1, 2,]]") << 0;
    QTest::newRow("empty text") << QStringLiteral("[[0, \"\", 1, 2]]") << 0;
    QTest::newRow("escape in the text") << QStringLiteral("[[0, \"a\\\"b\", 1, 2]]") << 0;
    QTest::newRow("backslash in the text") << QStringLiteral("[[0, \"a\\b\", 1, 2]]") << 0;
    QTest::newRow("number as text") << QStringLiteral("[[0, 5, 1, 2]]") << 0;
    QTest::newRow("missing comma") << QStringLiteral("[[0 \"k\", 1, 2]]") << 0;
    QTest::newRow("word") << QStringLiteral("[[0, \"k\", true, 2]]") << 0;
    QTest::newRow("other space") << QStringLiteral(u"[[0,\u00a0\"k\", 1, 2]]") << 0;
    QTest::newRow("nested array") << QStringLiteral("[[0, \"k\", [1], 2]]") << 0;
    QTest::newRow("object inside") << QStringLiteral("[[0, \"k\", 1, {}]]") << 0;
    QTest::newRow("brace closes it") << QStringLiteral("{\"a\": [0, \"k\", 1, 2}") << 0;
    QTest::newRow("left open") << QStringLiteral("[0, \"k\", 1, 2") << 0;
    // The x has opened a token that runs on across the bracket. Taken in one call, the array would
    // give numbers that the general walk does not see, as they are part of that token.
    QTest::newRow("inside a token") << QStringLiteral("[x[0, \"k\", 1, 2]]") << 0;
    QTest::newRow("nul inside") << QStringLiteral(u"[[0, \"k\", 1\0, 2]]") << 0;
    QTest::newRow("member syntax") << QStringLiteral("[[0, \"k\": 1, 2]]") << 0;
    // The key handed over must be that of the array itself. The member a before it ends with a
    // number, and its key must not be left over.
    QTest::newRow("pending key is the array's")
        << QStringLiteral("{\"a\": 1, \"menu\": [0, \"F\", 1, 2], \"b\": [3, \"G\", 4, 5]}") << 2;
    // Long enough to reach beyond a single window, with keys that repeat and numbers of one to
    // three digits.
    QString many = QStringLiteral("{");
    for (int i = 0; i < 500; ++i)
        many += QStringLiteral("\"down\": [%1, \"key %1\", %2, %3],\n").arg(i).arg(i * 7 % 1000).arg(i % 13);
    QTest::newRow("many over windows") << many + QStringLiteral("}") << 500;
}

// Fast or general, a reader sees the same; the count of flat calls shows
// that the fast road was taken where it should be. Through the device, the
// tiny window build cuts most arrays at a window's edge, where the general
// walk takes them.
void TestParser::flatArrays()
{
    QFETCH(QString, text);
    QFETCH(int, flat);
    for (const bool pushes : {false, true}) {
        for (const auto mode : {json::StringMode::Raw, json::StringMode::Escaped}) {
            bool done = false;
            // The general walk's log is the measure here, so the rows need to give only the number
            // of arrays taken in one call.
            const QStringList general = parseLog(text, pushes, &done, mode);
            json::Parser parser;
            parser.setStringMode(mode);
            FlatRecorder fast(pushes);
            QCOMPARE(parser.parse(text, &fast), done);
            QCOMPARE(fast.mLog, general);
            QCOMPARE(fast.mFlat, flat);
            QByteArray bytes = text.toUtf8();
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            FlatRecorder fromDevice(pushes);
            QCOMPARE(parser.parse(&buffer, &fromDevice), done);
            // The number of flat calls is not checked for the device, since it depends on where
            // the windows cut the text. The log may not depend on that.
            QCOMPARE(fromDevice.mLog, general);
        }
    }
}

void TestParser::flatArraysOnRandomText()
{
    // Some flat arrays are whole, others break off after the text or the last number. What happens
    // to be strung on next decides whether these can still be taken in one call.
    const QStringList pieces{"{", "}", "[", "]", ":", ",", " ", "\n", "\"down\"", "\"k\"", "\"\"", "\\", "\"",
        "1", "-2.5", "1e3", "x", QString(QChar(u'\0')), "[0, \"Save\", 120, 40]", "[1,\"k\",2,3]",
        "[ 0 , \"a b\" , -1 , 2.5 ]", "[0, \"k\", 1, 2", "[0, \"k\", ", "\"down\": [0, \"A\", 1, 1]"};
    QRandomGenerator random(9090);
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomPieces(random, pieces, 50);
        for (const bool pushes : {false, true}) {
            bool done = false;
            const QStringList general = parseLog(text, pushes, &done);
            json::Parser parser;
            FlatRecorder fast(pushes);
            QByteArray bytes = text.toUtf8();
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            // Odd rounds go through the device and even ones take the string, so both roads are
            // covered without doubling the parses.
            const bool result = round % 2 ? parser.parse(&buffer, &fast) : parser.parse(text, &fast);
            if (result != done || fast.mLog != general) {
                qWarning() << text << pushes << fast.mLog << general;
                QFAIL("the fast road differs from the general walk");
            }
        }
    }
}

// The wide-step count against the rule, on random text cut at random places.
void TestParser::positionCountsLikeOneCharacterAtATime()
{
    // The two halves of a surrogate pair are pieces of their own. They may stay alone, when each
    // is a column, or meet and form one character.
    const QStringList pieces{"a", "bcdefghij", "\r", "\n", "\r\n", QStringLiteral(u"\U0001F600"),
        QString(QChar(0xd83d)), QString(QChar(0xde00)), QString(20, QChar(u'x'))};
    QRandomGenerator random(31337);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(pieces.size())];
        qint64 line = 1;
        qint64 column = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            // A CR always ends the line, an LF only if no CR stands right before it. The LF of a
            // CR LF is neither a break nor a column, which the second branch sees to.
            if (u == u'\r' || (u == u'\n' && (i == 0 || text[i - 1] != u'\r'))) {
                ++line;
                column = 0;
            } else if (u != u'\n'
                && !(QChar::isLowSurrogate(u) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))) {
                ++column;
            }
        }
        json::TextPosition position;
        qsizetype at = 0;
        // The cuts, 1 to 29 units apart, can fall between CR and LF or between the halves of a
        // pair. The position therefore has to remember the last unit from one advance() to the
        // next.
        while (at < text.size()) {
            const qsizetype next = qMin(text.size(), at + random.bounded(1, 30));
            position.advance(text.constData() + at, text.constData() + next);
            at = next;
        }
        // column here is the number of characters passed on the line, while position.column()
        // counts from 1 and names the next one.
        if (position.line() != line || position.column() != column + 1) {
            qWarning() << text << position.line() << position.column() << line << column + 1;
            QFAIL("differs from the count one character at a time");
        }
    }
}

// A raw parse with checkpoints that stops at a tell, resumed with escapes
// from its checkpoint, makes the calls of a whole escaped parse: those of
// the raw parse before the checkpoint's {, then the resumed ones. Through a
// device that can seek, and devices read in order (the resumed one from the
// checkpoint's byte).
void TestParser::resumeFromCheckpoint_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("checkpoint");
    QTest::newRow("tell in the second recording")
        << QByteArray("[{\"a\": [1, \"x\"]},\n{\"b\": \"p\\\"q\\\"r\", \"c\": [2]}]") << true;
    // The 4 behind the object must still arrive with count 2, for the 1 and the "k" read before
    // it. The resumed parse cannot see these in its text, so the parser has to keep the count.
    QTest::newRow("key and count before the recording")
        << QByteArray("{\"r\": [1, \"k\", {\"a\": \"J\\\"q\\\"\", \"n\": 3}, 4]}") << true;
    // The tell alone does not make a checkpoint. Here an inner object has closed before the
    // backslash, and in the next row the first backslash stands in an array outside any object;
    // neither leaves one to resume from.
    QTest::newRow("object closed before the backslash")
        << QByteArray("[{\"m\": {\"x\": 1}, \"k\": \"J\\\"q\\\"\"}]") << false;
    QTest::newRow("backslash outside any object")
        << QByteArray("[\"a\\\\b\", {\"x\": \"J\\\"q\\\"\"}]") << false;
    // The accented letters and the emoji take more bytes than characters, so a checkpoint counted
    // in characters would point to the wrong byte. The line feeds make the position after resuming
    // depend on lines read before it.
    QByteArray many = "[";
    for (int i = 0; i < 3000; ++i)
        many += QStringLiteral(u"{\"down\": [%1, \"R\u00e9sum\u00e9 \U0001F600\", %2, 3]},\n")
                    .arg(i)
                    .arg(i % 7)
                    .toUtf8();
    QTest::newRow("many recordings, then a tell")
        << many + "{\"down\": [0, \"J\\\"q\\\"\", 1, 2], \"up\": [0, \"x\\\\\", 1]}]" << true;
    // The text ends inside a string, so the resumed parse fails, and its stop position must be the
    // one the whole parse reports.
    QTest::newRow("many recordings, cut off after the tell")
        << many + "{\"down\": [0, \"J\\\"q\\\"\", 1, 2], \"up\": [0, \"x" << true;
}

void TestParser::resumeFromCheckpoint()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, checkpoint);
    QBuffer whole(&text);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    json::Parser reference;
    reference.setStringMode(json::StringMode::Escaped);
    Recorder escaped(true);
    // The whole text parsed with escapes from the start gives the calls, the result and the
    // position that stopping and resuming must add up to.
    const bool done = reference.parse(&whole, &escaped);

    for (const bool sequential : {false, true}) {
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        json::Parser parser;
        parser.setStopAtTell(true);
        parser.setCheckpoints(true);
        Endless all(text);
        Recorder raw(true);
        // It returns false because it stops at the tell, in each of the rows. Without the stop
        // some of these texts would be read on with the wrong string ends.
        QVERIFY(!parser.parse(sequential ? static_cast<QIODevice*>(&all) : &buffer, &raw));
        QVERIFY(parser.sawTell());
        QCOMPARE(parser.hasCheckpoint(), checkpoint);
        if (!checkpoint)
            continue;
        const qint64 at = parser.checkpointByte();
        // The buffer is moved to the checkpoint's byte by hand, as it can seek. The pipe cannot,
        // so a new one is made whose text begins there.
        QVERIFY(buffer.seek(at));
        Endless rest(text.mid(at));
        // The same parser goes on, since it holds the containers, counts and lines from before the
        // checkpoint; only the way strings are read is changed.
        parser.setStringMode(json::StringMode::Escaped);
        // A new reader with an empty log, so that the calls made after resuming stand alone.
        // Containers opened before the checkpoint end with calls to this one, or its log would
        // lack them in the comparison below.
        Recorder resumed(true);
        QCOMPARE(parser.resume(sequential ? static_cast<QIODevice*>(&rest) : &buffer, &resumed), done);
        // What the resumed log is shorter by is the number of calls that must have come before the
        // checkpoint. The raw parse has to have made at least that many.
        const qsizetype before = escaped.mLog.size() - resumed.mLog.size();
        QVERIFY(before >= 0 && before <= raw.mLog.size());
        // value() gives an empty string for an index out of range, where at() or [] would not be
        // allowed, so a wrong count fails the check and no more.
        QVERIFY2(
            escaped.mLog.value(before).startsWith("beginObject"), qPrintable(escaped.mLog.value(before)));
        // Calls of the raw parse beyond this point are left out: they came after the checkpoint's
        // brace and are made again by the resumed parse.
        QCOMPARE(raw.mLog.mid(0, before), escaped.mLog.mid(0, before));
        QCOMPARE(resumed.mLog, escaped.mLog.mid(before));
        // The position counts from the start of the whole text, not from the checkpoint. For texts
        // read to the end both are 0.
        QCOMPARE(parser.stopLine(), reference.stopLine());
        QCOMPARE(parser.stopColumn(), reference.stopColumn());
    }
}

QTEST_GUILESS_MAIN(TestParser)
#include "tst_parser.moc"
