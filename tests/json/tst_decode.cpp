/*
 * Holds json::decodeText() and the pieces of json::StreamDecoder, joined by decodeDevice(), to
 * what QTextStream makes of the same bytes. Rows of valid, broken and cut-off text in UTF-8,
 * UTF-16 and UTF-32 serve both, as one array, as a file and through Pipe. Reading moves a file's
 * position, so the tests seek back between the two readers. UTF-16 without a mark has its expected
 * text in the rows, as the stream is no measure for it.
 */
#include "decodedevice.h"
#include "support/pipedevice.h"
#include "json/decode.h"

#include <QBuffer>
#include <QIODevice>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cstring>

namespace {

QString streamText(QIODevice* device)
{
    QTextStream stream(device);
    return stream.readAll();
}

QString streamText(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return streamText(&buffer);
}

QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xff);
        // QByteArray{1, hi} is one byte of value hi, not a list of two. U+20AC gives 20 AC
        // big-endian and AC 20 little-endian.
        bytes += bigEndian ? QByteArray{1, hi} + lo : QByteArray{1, lo} + hi;
    }
    return bytes;
}

// The stream decodes in chunks; these cut a sequence at their edges.
constexpr int Chunk = 16384;
// A file is read in blocks of this many chunks.
constexpr int BlockChunks = 4;

// A few bytes at a time, as a pipe may give them.
struct Pipe : PipeDevice
{
    explicit Pipe(const QByteArray& bytes)
        : PipeDevice(bytes, 1000)
    {
    }
};

} // namespace

class TestDecode : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTextStream_data();
    void sameAsTextStream();
    void randomBytes();
    void sameAsTextStreamOnFile();
    void deviceSameAsTextStream_data();
    void deviceSameAsTextStream();
    void deviceFromMidFile();
    void utf16WithoutMark_data();
    void utf16WithoutMark();
};

void TestDecode::sameAsTextStream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray text = R"({"down": ["Save", 120, 40]})";
    const QString unicode = QStringLiteral(u"{\"k\u00e9y\": \"\u20ac \U0001F600\"}");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii") << text;
    QTest::newRow("multibyte") << unicode.toUtf8();
    // The literal is split because a hex escape takes every hex digit that follows: \xffb would be
    // one escape, not a byte and a letter b.
    QTest::newRow("invalid utf-8") << QByteArray("a\xff"
                                                 "b\x80"
                                                 "c\xc0\xaf"
                                                 "d\xed\xa0\x80"
                                                 "e\xf8\x88\x80\x80\x80");
    QTest::newRow("cut off two of three at end") << QByteArray("ab\xe2\x82");
    QTest::newRow("cut off three of four at end") << QByteArray("ab\xf0\x9f\x98");
    QTest::newRow("cut off lead byte at end") << QByteArray("ab\xc3");
    QTest::newRow("only a cut-off sequence") << QByteArray("\xe2");
    QTest::newRow("utf-8 bom") << QByteArray("\xef\xbb\xbf") + text;
    QTest::newRow("utf-8 bom alone") << QByteArray("\xef\xbb\xbf");
    QTest::newRow("utf-8 bom twice") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") + text;
    QTest::newRow("utf-8 bom cut") << QByteArray("\xef\xbb");
    QTest::newRow("utf-16 le bom") << QByteArray("\xff\xfe") + utf16(unicode, false);
    QTest::newRow("utf-16 be bom") << QByteArray("\xfe\xff") + utf16(unicode, true);
    QTest::newRow("utf-16 le odd length") << QByteArray("\xff\xfe") + utf16(unicode, false) + 'x';
    QTest::newRow("utf-16 le lone surrogate") << QByteArray("\xff\xfe") + utf16(QStringLiteral("a"), false)
            + QByteArray("\x3d\xd8", 2) + utf16(QStringLiteral("b"), false);
    // Sizes are given because these texts hold zero bytes, at which a QByteArray made from a bare
    // literal would end.
    QTest::newRow("utf-32 le bom") << QByteArray("\xff\xfe\0\0a\0\0\0\xac\x20\0\0", 12);
    QTest::newRow("utf-32 be bom") << QByteArray("\0\0\xfe\xff\0\0\0a\0\x01\xf6\0", 12);
    QTest::newRow("utf-32 invalid code point") << QByteArray("\xff\xfe\0\0\0\0\x11\0a\0\0\0", 12);
    QTest::newRow("nul bytes") << QByteArray("{\"a\"\0: 1}\0\0x", 13);
    QTest::newRow("leading nul") << QByteArray("\0{}", 3);
    for (const int edge : {Chunk, 2 * Chunk, BlockChunks * Chunk, 2 * BlockChunks * Chunk + Chunk}) {
        // A four-byte sequence that starts 4 bytes before the edge ends right at it. Shifts -3 to
        // -1 cut it after three, two and one bytes, and 0 and 1 put it wholly behind the edge.
        for (int shift = -4; shift <= 1; ++shift) {
            for (const char* sequence : {"\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe2\x82", "\xf0\x9f\x98",
                     "\xff", "\xc0\xaf", "\xed\xa0\x80"}) {
                QByteArray bytes(edge + shift, 'a');
                bytes += sequence;
                // Letters behind the sequence show whether a broken one takes anything of what
                // follows with it.
                bytes += "zz";
                QTest::addRow("edge %d%+d %s", edge, shift, QByteArray(sequence).toHex().constData())
                    << bytes;
            }
        }
    }
    QByteArray longBom("\xff\xfe");
    longBom += utf16(QString(Chunk, QChar(u'\u00e9')) + QStringLiteral(u"\U0001F600"), false);
    QTest::newRow("utf-16 surrogate pair across chunks") << longBom.left(Chunk + 3) + longBom.mid(Chunk + 3);
}

void TestDecode::sameAsTextStream()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(json::decodeText(bytes), streamText(bytes));
}

void TestDecode::randomBytes()
{
    // A fixed seed gives the same bytes on each run, so the round named in a failure can be run
    // again.
    QRandomGenerator random(1812);
    const QByteArray pieces[]
        = {"a", "{", "\"", " ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe2", "\x82", "\xff", "\0"};
    for (int round = 0; round < 40; ++round) {
        QByteArray bytes;
        const int size = random.bounded(1, 3 * Chunk);
        while (bytes.size() < size) {
            if (random.bounded(4) == 0)
                bytes += char(random.bounded(256));
            else
                bytes += pieces[random.bounded(int(std::size(pieces)))];
        }
        // Half the rounds get a UTF-16 mark, little-endian or big-endian, so the same mix of bytes
        // is also read as two-byte units.
        if (round % 4 == 1)
            bytes.prepend("\xff\xfe");
        if (round % 4 == 2)
            bytes.prepend("\xfe\xff");
        if (json::decodeText(bytes) != streamText(bytes))
            QFAIL(qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

// The loader reads files; a file feeds the stream in the same chunks.
void TestDecode::sameAsTextStreamOnFile()
{
    // The four-byte character starts on the first chunk's last byte. After it, one sequence is cut
    // short by letters and another by the end of the file.
    QByteArray bytes(Chunk - 1, 'a');
    bytes += "\xf0\x9f\x98\x80 \xe2\x82";
    bytes += QByteArray(Chunk, 'b') + "\xe2";
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(bytes), bytes.size());
    // Writing has left the position at the end of the file.
    QVERIFY(file.seek(0));
    const QString fromStream = streamText(&file);
    QVERIFY(file.seek(0));
    QCOMPARE(json::decodeText(file.readAll()), fromStream);
}

// Beyond the stream: UTF-16 without a byte-order mark is read when its zero
// bytes show it, and only then.
void TestDecode::utf16WithoutMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The euro sign has no zero byte in UTF-16, so zero bytes are frequent here but not found in
    // every unit.
    const QString log = QStringLiteral(u"{\"down\": [0, \"S\u00e4ve \u20ac\", 120, 40]}");
    QTest::newRow("little-endian") << utf16(log, false) << log;
    QTest::newRow("big-endian") << utf16(log, true) << log;
    QTest::newRow("odd length drops the last byte") << utf16(log, false) + 'x' << log;
    // Zero bytes here and there are no UTF-16: the text is UTF-8 to its NUL.
    QTest::newRow("utf-8 with nul bytes")
        << QByteArray("{\"a\"\0: 1}\0\0x", 13) << QString::fromUtf8("{\"a\"\0: 1}\0\0x", 13);
    // 64 zero bytes stay 64 characters; read as UTF-16 they would be 32.
    QTest::newRow("zero bytes only") << QByteArray(64, '\0') << QString(64, QChar(u'\0'));
    QTest::newRow("one character") << QByteArray("{\0", 2) << QString::fromUtf8("{\0", 2);
}

void TestDecode::utf16WithoutMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(json::decodeText(bytes), text);
    Pipe pipe(bytes);
    QCOMPARE(decodeDevice(&pipe), text);
}

void TestDecode::deviceSameAsTextStream_data()
{
    sameAsTextStream_data();
}

// Every row as a file, which is read block by block, and through a device
// that can only be read in order.
void TestDecode::deviceSameAsTextStream()
{
    QFETCH(QByteArray, bytes);
    // The stream reads the bytes from memory, so the file and the pipe are held to one and the
    // same text.
    const QString expected = streamText(bytes);
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.seek(0));
    QCOMPARE(decodeDevice(&file), expected);
    QVERIFY(file.atEnd());
    Pipe pipe(bytes);
    QCOMPARE(decodeDevice(&pipe), expected);
}

// What is left from the current position, as readAll() would give it.
void TestDecode::deviceFromMidFile()
{
    QByteArray bytes("\xef\xbb\xbf");
    bytes += QByteArray(BlockChunks * Chunk, 'a') + "\xe2\x82\xac";
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(bytes), bytes.size());
    // These positions lie inside the mark, right behind it, behind the first byte of the euro
    // sign, and at the end, where nothing is left to read. From position 3 the sign starts exactly
    // BlockChunks * Chunk bytes on.
    for (const qint64 at : {qint64(1), qint64(3), qint64(bytes.size() - 2), qint64(bytes.size())}) {
        QVERIFY(file.seek(at));
        const QString expected = streamText(&file);
        QVERIFY(file.seek(at));
        QCOMPARE(decodeDevice(&file), expected);
    }
}

// The generated main() makes a QCoreApplication and needs no display. The .moc is included because
// a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestDecode)
#include "tst_decode.moc"
