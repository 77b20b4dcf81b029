/*
 * Runs the cycle search and a plainly written second one over the same generated recordings and
 * demands equal results. makeCase writes each recording in two forms, nest and sequence for the
 * builder, vectors for PlainSearch; both scan the same distances in rising order, since a scan
 * reads the spans that earlier ones set, and compareAll reports the first difference. The
 * generator starts from a fixed state that the tests share, so a case comes out the same only
 * after the same draws.
 */
#include "domain/cyclebuilderiterative.h"
#include "domain/gesture.h"
#include "domain/nest.h"

#include <QTest>

#include <algorithm>
#include <vector>

using namespace domain;

namespace {

// The search written the plain way: hop along the spans, walk every step of
// a candidate, copy every cycle, find equal patterns by walking the list.
struct PlainSearch
{
    struct Found
    {
        std::vector<int> steps;
        int count = 0;
    };

    std::vector<int> branch;
    // One entry per step: 1 until a cycle is found to start there, then the distance of the latest
    // one.
    std::vector<int> span;
    std::vector<bool> menu;
    std::vector<std::vector<Found>> patterns;

    PlainSearch(const std::vector<int>& sequence, const std::vector<bool>& menus)
        : branch(sequence)
        , span(sequence.size(), 1)
        , menu(menus)
        , patterns(menus.size())
    {
    }

    // first + 1 and last must be valid steps. The same key just inside either end rules the
    // candidate out.
    bool isCycle(int first, int last) const
    {
        const int b = branch[first];
        if (branch[last] != b || branch[first + 1] == b || branch[last - 1] == b)
            return false;
        // In A B A C D A from 0 to 5, the walk meets the A at 2: with a span of 1 the answer is
        // no, with 3 it goes on to 5 and ends. A span that reaches past last ends the walk as
        // well.
        for (int k = first + 1; k < last;) {
            if (branch[k] == b) {
                if (span[k] < 2)
                    return false;
                k += span[k];
            } else {
                ++k;
            }
        }
        return true;
    }

    void record(int first, int last)
    {
        const int b = branch[first];
        // Indices without a branch and menu branches file nothing; scan sets the span for them all
        // the same.
        if (b < 0 || b >= static_cast<int>(patterns.size()) || menu[b])
            return;
        const std::vector<int> steps(branch.begin() + first, branch.begin() + last + 1);
        for (Found& f : patterns[b]) {
            if (f.steps == steps) {
                ++f.count;
                return;
            }
        }
        patterns[b].push_back(Found{steps, 0});
    }

    void scan(int d)
    {
        const int n = static_cast<int>(branch.size());
        for (int first = 0, last = d; last < n;) {
            // Read before the span is overwritten, so a cycle found now does not move this scan's
            // own next start. In A B A B A at distance 2, using the new span would go from 0 to 2
            // and miss B A B at 1.
            const int s = span[first];
            if (branch[first] == branch[last] && isCycle(first, last)) {
                record(first, last);
                span[first] = d;
            }
            first += s;
            last += s;
        }
    }
};

struct Case
{
    Nest nest;
    RecycleArray<int> sequence{256};
    std::vector<int> plain;
    std::vector<bool> menus;
};

// Must not be zero: shifts and xors of zero give zero for good.
quint64 gState = 0x9e3779b97f4a7c15ull;

int below(int n)
{
    gState ^= gState << 13;
    gState ^= gState >> 7;
    gState ^= gState << 17;
    return static_cast<int>(gState % static_cast<quint64>(n));
}

// A small alphabet, now and then a run of one routine repeated with slips,
// so that long cycles made of shorter ones occur.
void makeCase(Case* c, int length, int keys, bool withMenu)
{
    Branch b;
    for (int i = 0; i < keys; ++i) {
        b.mKey = QStringLiteral("k%1").arg(i);
        const bool isMenu = withMenu && i == keys - 1;
        b.mGesture = isMenu ? GestureMenu : GestureDown;
        c->nest.setBranch(i, b);
        c->menus.push_back(isMenu);
    }
    std::vector<int> routine;
    // n is drawn once, in the initialiser, giving a routine of 2 to 6 keys; in the condition it
    // would be drawn anew on each pass.
    for (int i = 0, n = 2 + below(5); i < n; ++i)
        routine.push_back(below(keys));
    while (static_cast<int>(c->plain.size()) < length) {
        if (below(3) == 0) {
            for (int r = 0, times = 1 + below(4); r < times; ++r) {
                for (int v : routine)
                    c->plain.push_back(below(8) == 0 ? below(keys) : v);
            }
        } else {
            c->plain.push_back(below(keys));
        }
    }
    // The last routine may run past length, so the surplus is cut off before the sequence is
    // filled.
    c->plain.resize(static_cast<size_t>(length));
    for (int v : c->plain)
        c->sequence.add(v);
}

QString compareAll(const CycleBuilderIterative& builder, const PlainSearch& plain, const Nest& nest)
{
    for (int i = 0; i < builder.mSteps.count(); ++i) {
        if (builder.mSteps[i].mSpan != plain.span[static_cast<size_t>(i)])
            return QStringLiteral("span at %1: %2, plainly %3")
                .arg(i)
                .arg(builder.mSteps[i].mSpan)
                .arg(plain.span[static_cast<size_t>(i)]);
    }
    for (int b = 0; b < nest.count(); ++b) {
        const Branch* branch = nest.branch(b);
        const auto& expected = plain.patterns[static_cast<size_t>(b)];
        if (branch->patternCount() != static_cast<int>(expected.size()))
            return QStringLiteral("branch %1: %2 patterns, plainly %3")
                .arg(b)
                .arg(branch->patternCount())
                .arg(expected.size());
        int p = 0;
        for (const Pattern& got : branch->patterns()) {
            // p has moved on by the time a difference is reported, so the message counts patterns
            // from 1.
            const auto& want = expected[static_cast<size_t>(p++)];
            const std::vector<int> steps(got.steps().begin(), got.steps().end());
            if (steps != want.steps || got.mCount != want.count)
                return QStringLiteral("branch %1 pattern %2 differs").arg(b).arg(p);
        }
    }
    return QString();
}

} // namespace

class TestCycleSearchRandom : public QObject
{
    Q_OBJECT

private slots:
    void againstPlainSearch_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("distances");
        QTest::addColumn<int>("cases");
        // With distances at 0 the recording's length alone sets the limit; the 120 further down
        // ends the scans at 119, though the length would allow over 500.
        QTest::newRow("short, two keys") << 12 << 2 << 0 << 400;
        QTest::newRow("short, three keys") << 30 << 3 << 0 << 400;
        QTest::newRow("tens, four keys") << 90 << 4 << 0 << 200;
        QTest::newRow("hundreds, five keys") << 600 << 5 << 0 << 40;
        // Long enough for the kept chain of positions.
        QTest::newRow("thousands, three keys") << 5000 << 3 << 120 << 4;
        QTest::newRow("thousands, six keys") << 9000 << 6 << 90 << 3;
    }

    void againstPlainSearch()
    {
        QFETCH(int, length);
        QFETCH(int, keys);
        QFETCH(int, distances);
        QFETCH(int, cases);
        for (int k = 0; k < cases; ++k) {
            Case c;
            // Lengths up to the row's, so every short length is met.
            const int n = cases > 10 ? 1 + below(length) : length - below(length / 10);
            makeCase(&c, n, keys, k % 3 == 0);
            CycleBuilderIterative builder;
            QVERIFY(builder.init(&c.nest, c.sequence));
            PlainSearch plain(c.plain, c.menus);
            // For 90 steps this gives 11, so distances 2 to 10 are scanned.
            const int limit = n >= 40 ? n / 8 : 5;
            const int last = distances > 0 ? std::min(limit, distances) : limit;
            for (int d = 2; d < last; ++d) {
                builder.scan(d);
                plain.scan(d);
                const QString difference = compareAll(builder, plain, c.nest);
                if (!difference.isEmpty())
                    QFAIL(qPrintable(
                        QStringLiteral("n=%1 case %2 distance %3: ").arg(n).arg(k).arg(d) + difference));
                // Candidates of any distance, with the spans of the scans so far.
                for (int t = 0; t < 8 && n >= 3; ++t) {
                    // first is at most n - 3, so end, at least two further on, is at most n - 1.
                    // With n = 3 only 0 to 2 is possible.
                    const int first = below(n - 2);
                    const int end = first + 2 + below(n - first - 2);
                    QCOMPARE(builder.isCycle(first, end), plain.isCycle(first, end));
                }
            }
        }
    }

    void runMatchesScansInOrder()
    {
        // run() as a whole, on a recording long enough for the kept chain.
        Case c;
        makeCase(&c, 4500, 4, true);
        CycleBuilderIterative builder(60 * 60 * 1000);
        QVERIFY(builder.init(&c.nest, c.sequence));
        builder.run();
        PlainSearch plain(c.plain, c.menus);
        // 4500 / 8 is 562, so the last distance is 561, which mReached has to match.
        for (int d = 2; d < 4500 / 8; ++d)
            plain.scan(d);
        QCOMPARE(builder.mReached, 4500 / 8 - 1);
        QCOMPARE(compareAll(builder, plain, c.nest), QString());
    }
};

QTEST_GUILESS_MAIN(TestCycleSearchRandom)
#include "tst_cyclesearchrandom.moc"
