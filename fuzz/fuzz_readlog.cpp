// Feeds arbitrary bytes down the road a log takes in the viewer: read from a
// device and decoded as the loader reads it, parsed into the trace reader
// over the cycle search, copied out as the window takes a result, and turned
// into leaves laid out on a fixed area. Aborts when something comes out that
// the views could not draw or that points outside the nest, or when the
// parser's flat-array road tells a reader other than its general walk. The
// same bytes go down the CSV reader's road too, whole and a few bytes at a
// time, which must tell a reader the same calls.

#include "domain/csvlogreader.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "model/leafbuilder.h"
#include "model/leaflayout.h"
#include "model/leaflist.h"
#include "json/parser.h"
#include "json/reader.h"
#include "json/stack.h"

#include <QBuffer>
#include <QByteArray>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One of each lives as long as the process, as the loader keeps its reader,
// analysis and recycled nest from one load to the next.
struct Road
{
    domain::LogLoader loader;
    domain::Nest loaded;
    domain::Nest shown;
    ui::LeafList leaves;
};

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_readlog: %s\n", what);
    std::abort();
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

void checkNest(const domain::Nest& nest)
{
    const int count = nest.count();
    for (int i = 0; i < count; ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (!branch)
            continue;
        for (const domain::Pattern& pattern : branch->patterns()) {
            if (pattern.mCount < 0)
                fail("negative pattern count");
            for (const int step : pattern.steps()) {
                if (step < 0 || step >= count)
                    fail("pattern step outside the nest");
            }
        }
    }
}

void checkLeaves(const ui::LeafList& leaves, int branchCount)
{
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        const ui::Leaf* leaf = node->item;
        if (!leaf)
            fail("null leaf");
        if (leaf->mIndex < 0 || leaf->mIndex >= branchCount)
            fail("leaf index outside the nest");
        if (!finite(leaf->mNorm))
            fail("normalised leaf position not finite");
        if (!finite(leaf->mLoc))
            fail("leaf position not finite");
    }
}

// Logs what it is told; the flat one takes flat arrays in one call and logs
// them as the calls they stand for.
class Log : public json::Reader
{
public:
    explicit Log(bool flat)
        : mFlat(flat)
    {
    }
    bool flatArrays() const override { return mFlat; }
    void beginObject(json::Stack& stack, const QString& key) override
    {
        note(stack, QStringLiteral("{") + key);
        stack.pushReader(this);
    }
    void endObject(json::Stack& stack) override { note(stack, QStringLiteral("}")); }
    void beginArray(json::Stack& stack, const QString& key) override
    {
        note(stack, QStringLiteral("[") + key);
        stack.pushReader(this);
    }
    void endArray(json::Stack& stack) override { note(stack, QStringLiteral("]")); }
    void stringValue(json::Stack& stack, const QString& key, const QString& value) override
    {
        note(stack, key + QLatin1Char('=') + value);
    }
    void numberValue(json::Stack& stack, const QString& key, double value) override
    {
        note(stack, key + QLatin1Char('=') + QString::number(value, 'g', 17));
    }
    void flatEvent(
        json::Stack&, const QString& key, double n0, const QString& text, double n1, double n2) override
    {
        mLog << QStringLiteral("[") + key + QStringLiteral(" 0")
             << QStringLiteral("=") + QString::number(n0, 'g', 17) + QStringLiteral(" 0")
             << QStringLiteral("=") + text + QStringLiteral(" 1")
             << QStringLiteral("=") + QString::number(n1, 'g', 17) + QStringLiteral(" 2")
             << QStringLiteral("=") + QString::number(n2, 'g', 17) + QStringLiteral(" 3")
             << QStringLiteral("] 4");
    }

    QStringList mLog;

private:
    void note(json::Stack& stack, const QString& call)
    {
        mLog << call + QLatin1Char(' ') + QString::number(stack.valueCount());
    }
    const bool mFlat;
};

void checkFlatRoad(QByteArray& bytes)
{
    for (const auto mode : {json::StringMode::Raw, json::StringMode::Escaped}) {
        Log logs[2] = {Log(false), Log(true)};
        bool results[2] = {};
        for (int i = 0; i < 2; ++i) {
            QBuffer device(&bytes);
            if (!device.open(QIODevice::ReadOnly))
                fail("buffer does not open");
            json::Parser parser;
            parser.setStringMode(mode);
            results[i] = parser.parse(&device, &logs[i]);
        }
        if (results[0] != results[1] || logs[0].mLog != logs[1].mLog)
            fail("the flat-array road differs from the general walk");
    }
}

// The bytes a few at a time, as a pipe gives them: the CSV reader's blocks
// then end anywhere in a row.
class Trickle : public QIODevice
{
public:
    explicit Trickle(const QByteArray& bytes)
        : mBytes(bytes)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        const qint64 n = std::min<qint64>({size, 7, mBytes.size() - mAt});
        if (n <= 0)
            return -1;
        std::memcpy(data, mBytes.constData() + mAt, size_t(n));
        mAt += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& mBytes;
    qint64 mAt = 0;
};

void checkCsvRoad(QByteArray& bytes)
{
    domain::CsvOptions options;
    options.mForce = true;
    Log logs[2] = {Log(true), Log(false)};
    qint64 stops[2][2] = {};
    bool results[2] = {};
    for (int i = 0; i < 2; ++i) {
        QBuffer whole(&bytes);
        Trickle trickle(bytes);
        if (i == 0 && !whole.open(QIODevice::ReadOnly))
            fail("buffer does not open");
        domain::CsvLogReader reader(options);
        results[i] = reader.read(i == 0 ? static_cast<QIODevice*>(&whole) : &trickle, &logs[i]);
        stops[i][0] = reader.stopLine();
        stops[i][1] = reader.stopColumn();
    }
    if (results[0] != results[1] || stops[0][0] != stops[1][0] || stops[0][1] != stops[1][1])
        fail("the CSV reader stops elsewhere when the bytes come a few at a time");
    // The whole text's rows come as flat events, the trickled ones as the
    // calls they stand for: the logs read the same.
    if (logs[0].mLog != logs[1].mLog)
        fail("the CSV reader tells other calls when the bytes come a few at a time");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Road* road = new Road;

    // The loader reads a device; a buffer over the bytes takes the file's place.
    QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkFlatRoad(bytes);
    checkCsvRoad(bytes);

    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly))
        fail("buffer does not open");

    road->loader.load(&device, road->loaded);
    checkNest(road->loaded);
    {
        QBuffer csv(&bytes);
        if (!csv.open(QIODevice::ReadOnly))
            fail("buffer does not open");
        domain::LoadControl control;
        control.mCsv.mForce = true;
        road->loader.load(&csv, road->loaded, control);
        checkNest(road->loaded);
    }

    if (!road->shown.assign(road->loaded))
        return 0;
    checkNest(road->shown);

    ui::LeafBuilder(&road->leaves).build(road->shown);
    ui::LeafLayout layout(&road->leaves);
    layout.normalize();
    layout.place(QRectF(12, 8, 776, 24), QRectF(12, 40, 776, 548));
    checkLeaves(road->leaves, road->shown.count());
    // A view squeezed to nothing must place them somewhere drawable too.
    layout.place(QRectF(0, 0, 0, 0), QRectF(0, 0, 0, 0));
    checkLeaves(road->leaves, road->shown.count());
    return 0;
}
