#include "discovery/discover.h"

#include "discovery/eventtext.h"
#include "discovery/matcher.h"
#include "domain/traces.h"
#include "domain/workpool.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <set>

namespace discovery {

namespace {

// A routine grows to at most this many keys.
constexpr int MaxKeys = 64;
// Grown from the key most occurrences agree on within this many events.
constexpr int GrowthWindow = 3;
// Seeds tried, and candidates kept from them.
constexpr int MaxSeeds = 48;
constexpr int MaxCandidates = 40;
// Seeds grown at once; fixed, so that the candidates do not depend on the
// thread count.
constexpr int SeedBatch = 8;
// Routines chosen at least, while their gain stays above a fiftieth of the
// first's.
constexpr int FewRoutines = 10;
// Occurrences a growth step looks at, evenly spread.
constexpr size_t GrowthSample = 20000;
// Candidates are made on at most about this many events of a larger text:
// blocks of it, evenly spread. A routine worth a round covers a twentieth
// of what the first does, so it is seen in the sample many times over; the
// rounds themselves align over the whole text.
constexpr qint32 SampleEvents = 1 << 19;
constexpr qint32 SampleBlock = 1 << 13;

struct Span
{
    qint32 mStart;
    qint32 mEnd;
};

struct Candidate
{
    std::vector<int> mPattern;
    qint64 mGain = 0;
    PageVector<Span> mSpans; // its occurrences when it was made
    // The positions its occurrences perform a step at, once they are
    // aligned; empty while every position of the spans stands for one.
    PageVector<qint32> mAligned;
};

class GrowthVotes;

// An exact repeat of the least length, and where its non-overlapping
// occurrences start.
struct Seed
{
    qint64 mCount;
    quint64 mCode;
    std::vector<qint32> mAt;
};

class Finder
{
public:
    Finder(const domain::Traces& traces, const Settings& settings, const Control& control)
        : mTraces(traces)
        , mSettings(settings)
        , mControl(control)
        , mThreads(settings.mThreads < 0 ? domain::processorCount() : settings.mThreads + 1)
    {
    }

    Discovery run();

private:
    bool cancelled() const { return mControl.mCancel && mControl.mCancel->load(std::memory_order_relaxed); }
    void progress(int perMille)
    {
        if (mControl.mPerMille)
            mControl.mPerMille->store(perMille, std::memory_order_relaxed);
    }
    // Grows pattern from its occurrences, spans, which grow with it.
    std::vector<int> grow(std::vector<int> pattern, PageVector<Span>& spans) const;
    // The keys every stride-th occurrence has within reach on its right
    // (side 0) or its left.
    void voteNext(const PageVector<Span>& spans, size_t stride, int side, GrowthVotes& votes) const;
    // Each occurrence stretched on that side to the nearest key within reach.
    void stretch(PageVector<Span>& spans, int side, int key) const;
    void cutLoop(
        std::vector<int>& pattern, const PageVector<Span>& spans, const PageVector<qint32>& aligned) const;
    // A pattern that repeats itself inside, cut to one period.
    void cutToPeriod(std::vector<int>& pattern) const;
    // Per step, how often the occurrences break before it: where the loop
    // is best turned to start.
    std::vector<qint64> breaksOf(const std::vector<int>& pattern, const PageVector<Span>& spans,
        const PageVector<qint32>& aligned) const;
    void candidatesFrom(const std::vector<const std::vector<qint32>*>& seeds, std::vector<Candidate>& made,
        std::vector<char>& ok, std::set<std::vector<int>>& grown) const;
    // The exact repeats of the search text seen often enough, most seen first.
    std::vector<Seed> seeds() const;
    void findCandidates();
    void credit(const Matches& matches, size_t routine);
    void chooseRoutines();
    void findInterleaved();
    Discovery result() const;

    const domain::Traces& mTraces;
    const Settings mSettings;
    const Control mControl;
    const int mThreads;
    EventText mText;
    FreeText mFree;
    // Where candidates are made: the free text, or a sample of it.
    const FreeText* mSearch = &mFree;
    EventText mSampleText;
    PageVector<qint32> mSampleAt; // per position of the sample, its position in the text
    FreeText mSample;
    // Candidates' gains on the sample, scaled to the whole text.
    qint64 mScaleUp = 1;
    qint64 mScaleDown = 1;
    PageVector<char> mCredited;
    std::vector<Candidate> mCandidates;
    struct Chosen
    {
        std::vector<int> mPattern;
        // The positions of the text that perform its steps, occurrence
        // after occurrence, and where each occurrence's start.
        PageVector<qint32> mPositions;
        PageVector<qint32> mFirst;

        size_t count() const { return mFirst.size(); }
        // Occurrence o's positions.
        const qint32* stepsBegin(size_t o) const { return mPositions.data() + mFirst[o]; }
        const qint32* stepsEnd(size_t o) const
        {
            return mPositions.data() + (o + 1 < count() ? size_t(mFirst[o + 1]) : mPositions.size());
        }
    };
    // A chosen routine's variants, and its occurrences with their figures.
    void addVariants(const Chosen& chosen, Routine& routine) const;
    void addOccurrences(const Chosen& chosen, Routine& routine) const;
    std::vector<Chosen> mChosen;
};

// Per key, the occurrences that have it near and how far in all: most
// occurrences first, the nearest among equals, so that a step is never
// skipped for the one after it.
class GrowthVotes
{
public:
    GrowthVotes(qint64 voters, int keyCount)
    {
        while (mSize < 2 * std::min<size_t>(size_t(voters) * GrowthWindow, size_t(keyCount)))
            mSize *= 2;
        mVotes = PageVector<Vote>(mSize);
    }

    void clear() { std::fill(mVotes.begin(), mVotes.end(), Vote()); }

    void add(int key, int distance)
    {
        size_t at = (quint32(key) * 2654435761u) & (mSize - 1);
        while (mVotes[at].mKey != key && mVotes[at].mKey != -1)
            at = (at + 1) & (mSize - 1);
        mVotes[at].mKey = key;
        ++mVotes[at].mCount;
        mVotes[at].mDistance += distance;
    }

    // Of the keys most occurrences have near, the nearest on average: a
    // step that some leave out is not skipped for the one after it, which
    // all have. -1 when no key has enough votes.
    int best(qint64 voters, qint64 leastSeen) const
    {
        int best = -1;
        qint64 bestVotes = 0;
        qint64 bestDistance = 0;
        for (const Vote& vote : mVotes) {
            if (vote.mKey < 0 || vote.mCount * 3 < voters * 2 || vote.mCount < leastSeen)
                continue;
            const qint64 nearer = vote.mDistance * bestVotes - bestDistance * vote.mCount;
            if (best < 0 || nearer < 0
                || (nearer == 0
                    && (vote.mCount > bestVotes || (vote.mCount == bestVotes && vote.mKey < best)))) {
                best = vote.mKey;
                bestVotes = vote.mCount;
                bestDistance = vote.mDistance;
            }
        }
        return best;
    }

private:
    struct Vote
    {
        int mKey = -1;
        qint64 mCount = 0;
        qint64 mDistance = 0;
    };
    size_t mSize = 16;
    PageVector<Vote> mVotes;
};

void Finder::voteNext(const PageVector<Span>& spans, size_t stride, int side, GrowthVotes& votes) const
{
    const FreeText& free = *mSearch;
    for (size_t o = 0; o < spans.size(); o += stride) {
        const Span& span = spans[o];
        const qint32 session = free.mSession[size_t(span.mStart)];
        qint32 from;
        qint32 limit;
        int direction;
        if (side == 0) {
            from = span.mEnd + 1;
            limit = free.mSessionHigh[size_t(session)];
            if (o + 1 < spans.size())
                limit = std::min(limit, spans[o + 1].mStart - 1);
            direction = 1;
        } else {
            from = span.mStart - 1;
            limit = free.mSessionLow[size_t(session)];
            if (o > 0)
                limit = std::max(limit, spans[o - 1].mEnd + 1);
            direction = -1;
        }
        int seen[GrowthWindow];
        int n = 0;
        for (int d = 0; d < GrowthWindow; ++d) {
            const qint32 p = from + direction * d;
            if (direction > 0 ? p > limit : p < limit)
                break;
            const int key = free.mKey[size_t(p)];
            if (std::find(seen, seen + n, key) != seen + n)
                continue;
            seen[n++] = key;
            votes.add(key, d);
        }
    }
}

void Finder::stretch(PageVector<Span>& spans, int side, int key) const
{
    const FreeText& free = *mSearch;
    for (Span& span : spans) {
        const qint32 session = free.mSession[size_t(span.mStart)];
        for (int d = 1; d <= GrowthWindow; ++d) {
            const qint32 p = side == 0 ? span.mEnd + d : span.mStart - d;
            if (side == 0 ? p > free.mSessionHigh[size_t(session)] : p < free.mSessionLow[size_t(session)])
                break;
            if (free.mKey[size_t(p)] == key) {
                (side == 0 ? span.mEnd : span.mStart) = p;
                break;
            }
        }
    }
}

std::vector<int> Finder::grow(std::vector<int> pattern, PageVector<Span>& spans) const
{
    // Votes from evenly spread occurrences.
    const size_t stride = (spans.size() + GrowthSample - 1) / GrowthSample;
    const qint64 voters = qint64((spans.size() + stride - 1) / stride);
    GrowthVotes votes(voters, mSearch->keyCount());
    // Right, then left.
    for (int side = 0; side < 2; ++side) {
        while (static_cast<int>(pattern.size()) < MaxKeys) {
            votes.clear();
            voteNext(spans, stride, side, votes);
            const int best = votes.best(voters, mSettings.mMinSeen);
            if (best < 0)
                break;
            stretch(spans, side, best);
            // Spans keep their order: a step never reaches past a neighbour.
            if (side == 0)
                pattern.push_back(best);
            else
                pattern.insert(pattern.begin(), best);
        }
    }
    return pattern;
}

// A loop is one routine: cut to one period, and turned so that it starts
// where its instances do. A seed in the middle of a routine done again and
// again grows over into the next instance, so the turn comes from the text:
// the step where instances end is the one least often followed by the next
// step (other work comes between, or the session ends), counted over the
// occurrences. A pattern that does not loop ends where its instances end,
// and stays as it is.
void Finder::cutToPeriod(std::vector<int>& pattern) const
{
    const size_t m = pattern.size();
    // Grown a little short of two periods is a loop too.
    for (size_t period = 1; period < m && m - period >= std::max(size_t(mSettings.mMinKeys), period / 2);
         ++period) {
        bool repeats = true;
        for (size_t i = 0; i + period < m && repeats; ++i)
            repeats = pattern[i] == pattern[i + period];
        if (repeats && size_t(mSettings.mMinKeys) <= period) {
            pattern.resize(period);
            break;
        }
    }
}

std::vector<qint64> Finder::breaksOf(
    const std::vector<int>& pattern, const PageVector<Span>& spans, const PageVector<qint32>& aligned) const
{
    const FreeText& free = *mSearch;
    const size_t n = pattern.size();
    // Per step t, how often step t - 1 (cyclically) is followed within the
    // next few events by neither step t nor the one after, and step t
    // preceded by neither step t - 1 nor the one before.
    std::vector<qint64> breaks(n, 0);
    const auto near = [&](qint32 p, int direction, int key, int after) {
        const qint32 session = free.mSession[size_t(p)];
        for (int d = 1; d <= GrowthWindow; ++d) {
            const qint32 q = p + direction * d;
            if (q < free.mSessionLow[size_t(session)] || q > free.mSessionHigh[size_t(session)])
                return false;
            if (free.mKey[size_t(q)] == key || free.mKey[size_t(q)] == after)
                return true;
        }
        return false;
    };
    const size_t stride = (spans.size() + GrowthSample - 1) / GrowthSample;
    std::map<int, std::vector<size_t>> places; // key, its steps
    for (size_t t = 0; t < n; ++t)
        places[pattern[t]].push_back(t);
    for (size_t o = 0; o < spans.size(); o += stride) {
        // Only the events that perform a step: another routine's,
        // interleaved, would break where this one does not.
        auto performed = std::lower_bound(aligned.begin(), aligned.end(), spans[o].mStart);
        for (qint32 p = spans[o].mStart; p <= spans[o].mEnd; ++p) {
            if (!aligned.empty()) {
                if (performed == aligned.end() || *performed > spans[o].mEnd)
                    break;
                p = *performed++;
            }
            const auto found = places.find(free.mKey[size_t(p)]);
            if (found == places.end())
                continue;
            for (const size_t t : found->second) {
                // A step left out, or done by some only, breaks nothing.
                const size_t next = (t + 1) % n;
                breaks[next] += !near(p, 1, pattern[next], pattern[(t + 2) % n]);
                breaks[t] += !near(p, -1, pattern[(t + n - 1) % n], pattern[(t + 2 * n - 2) % n]);
            }
        }
    }
    // Where the first occurrence of a session begins and its last ends,
    // the session's own first and last keys break too.
    for (size_t o = 0; o < spans.size(); ++o) {
        const qint32 session = free.mSession[size_t(spans[o].mStart)];
        const auto credit = [&](qint32 p, size_t shift) {
            const auto found = places.find(free.mKey[size_t(p)]);
            if (found != places.end()) {
                for (const size_t t : found->second)
                    ++breaks[(t + shift) % n];
            }
        };
        if ((o == 0 || free.mSession[size_t(spans[o - 1].mStart)] != session)
            && spans[o].mStart - free.mSessionLow[size_t(session)] <= qint32(n))
            credit(free.mSessionLow[size_t(session)], 0);
        if ((o + 1 == spans.size() || free.mSession[size_t(spans[o + 1].mStart)] != session)
            && free.mSessionHigh[size_t(session)] - spans[o].mEnd <= qint32(n))
            credit(free.mSessionHigh[size_t(session)], 1);
    }
    return breaks;
}

void Finder::cutLoop(
    std::vector<int>& pattern, const PageVector<Span>& spans, const PageVector<qint32>& aligned) const
{
    cutToPeriod(pattern);
    if (spans.size() < 2 || pattern.size() < 2)
        return;
    const std::vector<qint64> breaks = breaksOf(pattern, spans, aligned);
    const size_t n = pattern.size();
    size_t best = 0;
    for (size_t t = 1; t < n; ++t) {
        if (breaks[t] > breaks[best])
            best = t;
    }
    // Turned only where the text says so clearly: at a noisy step the counts
    // are near and chance would decide.
    if (breaks[best] * 2 > breaks[0] * 3)
        std::rotate(pattern.begin(), pattern.begin() + qint64(best), pattern.end());
}

// The events its occurrences perform, less its length, a step done with a
// key not in the pattern counting half: a pattern reaching across the edges
// of instances, where the keys vary, must not outweigh the routine itself.
qint64 gainOf(const FreeText& free, const Matches& matches, const std::vector<int>& pattern)
{
    std::vector<int> keys(pattern);
    std::sort(keys.begin(), keys.end());
    qint64 covered = 0;
    for (const qint32 at : matches.mAligned)
        covered += 1 + std::binary_search(keys.begin(), keys.end(), free.mKey[size_t(at)]);
    return covered / 2 - qint64(pattern.size());
}

// Grown from each seed's occurrences, found again with edits, grown from
// those and found again. What follows the first growth depends on its
// pattern alone, so a pattern grown before is not followed again; the
// patterns of one step are matched together.
void Finder::candidatesFrom(const std::vector<const std::vector<qint32>*>& seeds,
    std::vector<Candidate>& made, std::vector<char>& ok, std::set<std::vector<int>>& grown) const
{
    const FreeText& search = *mSearch;
    made.assign(seeds.size(), Candidate());
    ok.assign(seeds.size(), 0);
    std::vector<char> open(seeds.size(), 1);
    const qint32 k = mSettings.mMinKeys;
    domain::parallelFor(int(seeds.size()), mThreads, [&](int b) {
        Candidate& candidate = made[size_t(b)];
        const std::vector<qint32>& seedAt = *seeds[size_t(b)];
        candidate.mSpans.reserve(seedAt.size());
        for (const qint32 at : seedAt)
            candidate.mSpans.push_back(Span{at, at + k - 1});
        candidate.mPattern.assign(
            search.mKey.begin() + seedAt.front(), search.mKey.begin() + seedAt.front() + k);
        candidate.mPattern = grow(candidate.mPattern, candidate.mSpans);
        cutLoop(candidate.mPattern, candidate.mSpans, candidate.mAligned);
    });
    for (size_t b = 0; b < seeds.size(); ++b)
        open[b] = grown.insert(made[b].mPattern).second;
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            domain::parallelFor(int(seeds.size()), mThreads, [&](int b) {
                if (!open[size_t(b)])
                    return;
                Candidate& candidate = made[size_t(b)];
                const std::vector<int> before = candidate.mPattern;
                candidate.mPattern = grow(candidate.mPattern, candidate.mSpans);
                cutLoop(candidate.mPattern, candidate.mSpans, candidate.mAligned);
                // Grown no further from the occurrences found: they stand.
                if (candidate.mPattern == before)
                    open[size_t(b)] = 0;
            });
            // A pattern met again in this batch ends as the first did.
            std::set<std::vector<int>> seen;
            for (size_t b = 0; b < seeds.size(); ++b) {
                if (open[b] && !seen.insert(made[b].mPattern).second) {
                    open[b] = 0;
                    ok[b] = 0;
                }
            }
        }
        std::vector<std::vector<int>> patterns;
        std::vector<size_t> of;
        for (size_t b = 0; b < seeds.size(); ++b) {
            if (open[b]) {
                patterns.push_back(made[b].mPattern);
                of.push_back(b);
            }
        }
        if (patterns.empty())
            break;
        const std::vector<Matches> found
            = findMatchesOfEach(search, patterns, Strict, mThreads, mControl.mCancel);
        for (size_t p = 0; p < patterns.size(); ++p) {
            Candidate& candidate = made[of[p]];
            const Matches& matches = found[p];
            if (qint64(matches.size()) < mSettings.mMinSeen) {
                open[of[p]] = 0;
                ok[of[p]] = 0;
                continue;
            }
            candidate.mSpans.clear();
            for (const Match& match : matches.mList)
                candidate.mSpans.push_back(Span{match.mStart, match.mEnd});
            candidate.mAligned.assign(matches.mAligned.begin(), matches.mAligned.end());
            std::sort(candidate.mAligned.begin(), candidate.mAligned.end());
            candidate.mGain = gainOf(search, matches, candidate.mPattern);
            ok[of[p]] = candidate.mGain > 0;
        }
    }
}

std::vector<Seed> Finder::seeds() const
{
    const FreeText& search = *mSearch;
    const qint32 k = mSettings.mMinKeys;
    const qint32 n = search.size();
    struct Gram
    {
        quint64 mCode;
        qint32 mAt;
    };
    PageVector<Gram> grams;
    grams.reserve(size_t(std::max(0, n - k + 1)));
    for (qint32 i = 0; i + k <= n; ++i) {
        if (search.mSession[size_t(i)] != search.mSession[size_t(i + k - 1)])
            continue;
        quint64 code = 1469598103934665603ull;
        for (qint32 j = 0; j < k; ++j)
            code = (code ^ quint64(quint32(search.mKey[size_t(i + j)]))) * 1099511628211ull;
        grams.push_back(Gram{code, i});
    }
    std::sort(grams.begin(), grams.end(),
        [](const Gram& a, const Gram& b) { return a.mCode != b.mCode ? a.mCode < b.mCode : a.mAt < b.mAt; });
    if (cancelled())
        return {};
    std::vector<Seed> seeds;
    const auto sameGram = [&](qint32 a, qint32 b) {
        return std::equal(search.mKey.begin() + a, search.mKey.begin() + a + k, search.mKey.begin() + b);
    };
    for (size_t i = 0; i < grams.size();) {
        size_t j = i;
        while (j < grams.size() && grams[j].mCode == grams[i].mCode)
            ++j;
        // Not overlapping; a rare clash of codes is told apart by the keys.
        Seed seed{0, grams[i].mCode, {}};
        qint32 next = -1;
        for (size_t g = i; g < j; ++g) {
            if (grams[g].mAt >= next && sameGram(grams[g].mAt, grams[i].mAt)) {
                seed.mAt.push_back(grams[g].mAt);
                next = grams[g].mAt + k;
            }
        }
        seed.mCount = qint64(seed.mAt.size());
        if (seed.mCount >= mSettings.mMinSeen)
            seeds.push_back(std::move(seed));
        i = j;
    }
    grams.clear();
    grams.shrink_to_fit();
    std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) {
        return a.mCount != b.mCount ? a.mCount > b.mCount : a.mCode < b.mCode;
    });
    return seeds;
}

void Finder::findCandidates()
{
    const qint32 n = mSearch->size();
    const std::vector<Seed> seeds = this->seeds();
    if (cancelled())
        return;
    // A seed most of whose occurrences lie in a candidate's adds nothing.
    PageVector<char> claimed(size_t(n), 0);
    size_t next = 0;
    // Seeds that a candidate of their own batch took over count only
    // against a looser bound: a batch often holds several of one routine.
    int tried = 0;
    int attempts = 0;
    std::set<std::vector<int>> grown;
    std::vector<Candidate> made;
    std::vector<char> ok;
    while (next < seeds.size() && tried < MaxSeeds && attempts < 4 * MaxSeeds
        && mCandidates.size() < size_t(MaxCandidates) && !cancelled()) {
        std::vector<size_t> batch;
        while (batch.size() < size_t(SeedBatch) && next < seeds.size()) {
            const Seed& seed = seeds[next++];
            size_t inside = 0;
            for (const qint32 at : seed.mAt)
                inside += claimed[size_t(at)] != 0;
            if (inside * 2 < seed.mAt.size())
                batch.push_back(next - 1);
        }
        std::vector<const std::vector<qint32>*> from;
        for (const size_t b : batch)
            from.push_back(&seeds[b].mAt);
        candidatesFrom(from, made, ok, grown);
        attempts += int(batch.size());
        for (size_t b = 0; b < batch.size(); ++b) {
            const Seed& seed = seeds[batch[b]];
            size_t inside = 0;
            for (const qint32 at : seed.mAt)
                inside += claimed[size_t(at)] != 0;
            if (inside * 2 >= seed.mAt.size())
                continue;
            ++tried;
            if (!ok[b])
                continue;
            const bool known = std::any_of(mCandidates.begin(), mCandidates.end(),
                [&](const Candidate& c) { return c.mPattern == made[b].mPattern; });
            // One key again and again is a key held or a list scrolled, not a routine.
            const std::vector<int>& keys = made[b].mPattern;
            const bool oneKey
                = std::all_of(keys.begin(), keys.end(), [&](int key) { return key == keys.front(); });
            if (known || oneKey || static_cast<int>(keys.size()) < mSettings.mMinKeys)
                continue;
            for (const Span& span : made[b].mSpans)
                std::fill(claimed.begin() + span.mStart, claimed.begin() + span.mEnd + 1, 1);
            made[b].mSpans.clear();
            made[b].mGain = made[b].mGain * mScaleUp / mScaleDown;
            mCandidates.push_back(std::move(made[b]));
        }
        progress(100 + 500 * std::min(tried, MaxSeeds) / MaxSeeds);
    }
}

void Finder::credit(const Matches& matches, size_t routine)
{
    Chosen& chosen = mChosen[routine];
    chosen.mPositions.reserve(chosen.mPositions.size() + matches.mAligned.size());
    for (const Match& match : matches.mList) {
        chosen.mFirst.push_back(static_cast<qint32>(chosen.mPositions.size()));
        const qint32* steps = matches.stepsOf(match);
        for (qint32 s = 0; s < match.mSteps; ++s) {
            const qint32 p = mFree.mPosition[size_t(steps[s])];
            chosen.mPositions.push_back(p);
            mCredited[size_t(p)] = 1;
        }
    }
    buildFreeText(mText, mCredited, mFree, mThreads);
    if (!mSampleAt.empty()) {
        PageVector<char> credited(mSampleAt.size());
        for (size_t i = 0; i < mSampleAt.size(); ++i)
            credited[i] = mCredited[size_t(mSampleAt[i])];
        buildFreeText(mSampleText, credited, mSample, mThreads);
    }
}

// Lazily greedy: a candidate's gain only falls as events are credited, so
// the one on top is aligned again and taken when it still leads. Where
// candidates were made on a sample, the sample tells first whether a
// candidate still comes near the top.
void Finder::chooseRoutines()
{
    enum Fresh : char { Stale, Sampled, Aligned };
    std::vector<qint64> bound(mCandidates.size());
    std::vector<char> fresh(mCandidates.size(), Stale);
    for (size_t c = 0; c < mCandidates.size(); ++c)
        bound[c] = mCandidates[c].mGain;
    const bool sampled = !mSampleAt.empty();
    // The last alignment over the whole text, kept for when it is taken.
    Matches held;
    size_t heldFor = bound.size();
    qint64 firstGain = -1;
    while (!cancelled()) {
        size_t top = bound.size();
        for (size_t c = 0; c < bound.size(); ++c) {
            if (bound[c] > 0 && (top == bound.size() || bound[c] > bound[top]))
                top = c;
        }
        if (top == bound.size())
            break;
        const std::vector<int>& pattern = mCandidates[top].mPattern;
        if (sampled && fresh[top] == Stale) {
            const Matches matches = findMatches(mSample, pattern, Strict, mThreads, mControl.mCancel);
            bound[top] = qint64(matches.size()) >= mSettings.mMinSeen
                ? gainOf(mSample, matches, pattern) * mScaleUp / mScaleDown
                : 0;
            fresh[top] = Sampled;
            continue;
        }
        if (fresh[top] != Aligned) {
            held = findMatches(mFree, pattern, Strict, mThreads, mControl.mCancel);
            heldFor = top;
            bound[top] = qint64(held.size()) >= mSettings.mMinSeen ? gainOf(mFree, held, pattern) : 0;
            fresh[top] = Aligned;
            continue;
        }
        const qint64 gain = bound[top];
        const Matches matches = heldFor == top
            ? std::move(held)
            : findMatches(mFree, pattern, Strict, mThreads, mControl.mCancel);
        held = Matches();
        heldFor = bound.size();
        bound[top] = 0;
        // A twentieth rather than a tenth: short routines cover little but
        // are as real as long ones. A log's longest routine, found whole,
        // can leave them further behind, so down to a fiftieth until ten
        // are chosen.
        const bool small = firstGain > 0
            && (gain * 50 < firstGain || (gain * 20 < firstGain && mChosen.size() >= size_t(FewRoutines)));
        if (gain <= 0 || small)
            break;
        if (firstGain < 0)
            firstGain = gain;
        mChosen.push_back(Chosen{pattern, {}, {}});
        credit(matches, mChosen.size() - 1);
        std::fill(fresh.begin(), fresh.end(), Stale);
        progress(600 + int(300 * mChosen.size() / (mCandidates.size() + 1)));
    }
}

// Instances interleaved with another's: what the first pass left, aligned
// with unrelated events let in more cheaply.
void Finder::findInterleaved()
{
    for (size_t r = 0; r < mChosen.size() && !cancelled(); ++r) {
        const Matches matches = findMatches(mFree, mChosen[r].mPattern, Loose, mThreads, mControl.mCancel);
        if (matches.empty())
            continue;
        credit(matches, r);
    }
}

void Finder::addVariants(const Chosen& chosen, Routine& routine) const
{
    const size_t count = chosen.count();
    // The variants in the order of their keys, counted without a copy of
    // each occurrence's keys.
    const auto keyLess = [&](size_t a, size_t b) {
        return std::lexicographical_compare(chosen.stepsBegin(a), chosen.stepsEnd(a), chosen.stepsBegin(b),
            chosen.stepsEnd(b),
            [&](qint32 x, qint32 y) { return mText.mKey[size_t(x)] < mText.mKey[size_t(y)]; });
    };
    std::vector<size_t> byKeys(count);
    for (size_t o = 0; o < count; ++o)
        byKeys[o] = o;
    std::stable_sort(byKeys.begin(), byKeys.end(), keyLess);
    for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        while (j < count && !keyLess(byKeys[i], byKeys[j]))
            ++j;
        Variant variant;
        for (auto p = chosen.stepsBegin(byKeys[i]); p != chosen.stepsEnd(byKeys[i]); ++p)
            variant.mKeys.push_back(mText.mKey[size_t(*p)]);
        variant.mSeen = qint64(j - i);
        routine.mVariants.push_back(std::move(variant));
        i = j;
    }
    std::stable_sort(routine.mVariants.begin(), routine.mVariants.end(),
        [](const Variant& a, const Variant& b) { return a.mSeen > b.mSeen; });
    routine.mKeys = routine.mVariants.empty() ? chosen.mPattern : routine.mVariants.front().mKeys;
}

void Finder::addOccurrences(const Chosen& chosen, Routine& routine) const
{
    const std::vector<domain::TraceEvent>& events = mTraces.events();
    const size_t count = chosen.count();
    std::vector<std::pair<qint32, size_t>> order; // first position, occurrence
    order.reserve(count);
    for (size_t o = 0; o < count; ++o)
        order.push_back({*chosen.stepsBegin(o), o});
    std::sort(order.begin(), order.end());
    std::set<qint32> recordings;
    std::vector<double> durations;
    for (const auto& [first, o] : order) {
        routine.mCovered += qint64(chosen.stepsEnd(o) - chosen.stepsBegin(o));
        const qint32 session = mText.sessionOf(first);
        const qint32 r = mText.mSessionRecording[size_t(session)];
        const domain::TraceRecording& recording = mTraces.recordings()[size_t(r)];
        recordings.insert(r);
        const qint64 firstEvent = recording.mFirst + mText.mEvent[size_t(first)];
        const qint64 lastEvent = recording.mFirst + mText.mEvent[size_t(*(chosen.stepsEnd(o) - 1))];
        Occurrence occurrence;
        occurrence.mRecording = recording.mNumber;
        occurrence.mFirst = firstEvent - recording.mFirst;
        occurrence.mLast = lastEvent - recording.mFirst;
        occurrence.mTime = events[size_t(firstEvent)].mTime;
        const double end = events[size_t(lastEvent)].mTime;
        occurrence.mDurationMs = domain::hasTime(occurrence.mTime) && domain::hasTime(end)
            ? end - occurrence.mTime
            : std::nan("");
        if (domain::hasTime(occurrence.mDurationMs))
            durations.push_back(occurrence.mDurationMs);
        routine.mOccurrences.push_back(occurrence);
    }
    routine.mSeen = qint64(routine.mOccurrences.size());
    routine.mRecordings = qint64(recordings.size());
    if (!durations.empty()) {
        routine.mTimed = true;
        std::sort(durations.begin(), durations.end());
        const size_t half = durations.size() / 2;
        routine.mMedianMs
            = durations.size() % 2 ? durations[half] : (durations[half - 1] + durations[half]) / 2;
        for (const double d : durations)
            routine.mTotalMs += d;
    }
}

Discovery Finder::result() const
{
    Discovery discovery;
    discovery.mEvents = mText.size();
    for (const Chosen& chosen : mChosen) {
        Routine routine;
        addVariants(chosen, routine);
        addOccurrences(chosen, routine);
        routine.mCoverage
            = discovery.mEvents > 0 ? 100.0 * double(routine.mCovered) / double(discovery.mEvents) : 0;
        if (routine.mSeen < mSettings.mMinSeen || static_cast<int>(routine.mKeys.size()) < mSettings.mMinKeys)
            continue;
        discovery.mRoutines.push_back(std::move(routine));
    }
    std::stable_sort(discovery.mRoutines.begin(), discovery.mRoutines.end(),
        [](const Routine& a, const Routine& b) { return a.mCovered > b.mCovered; });
    return discovery;
}

Discovery Finder::run()
{
    progress(0);
    // A stop is looked at between the steps too: on a big log each takes
    // long enough to keep a closing window waiting.
    Discovery stopped;
    stopped.mCancelled = true;
    mText = buildEventText(mTraces, mSettings.mPauseMs);
    if (cancelled())
        return stopped;
    mCredited.assign(size_t(mText.size()), 0);
    // Made on a sample, the candidates need the whole free text only
    // when the rounds begin.
    if (mText.size() <= SampleEvents)
        buildFreeText(mText, mCredited, mFree, mThreads);
    else {
        const qint32 every = (mText.size() + SampleEvents - 1) / SampleEvents;
        mSampleText = sampleText(mText, SampleBlock, every, mSampleAt);
        buildFreeText(mSampleText, PageVector<char>(size_t(mSampleText.size()), 0), mSample, mThreads);
        mSearch = &mSample;
        mScaleUp = mText.size();
        mScaleDown = std::max<qint64>(1, mSampleText.size());
    }
    progress(100);
    if (cancelled())
        return stopped;
    if (mSettings.mMinKeys >= 1 && mSettings.mMinKeys <= MaxKeys)
        findCandidates();
    if (cancelled())
        return stopped;
    mSearch = &mFree;
    if (mFree.mKeyCount.empty())
        buildFreeText(mText, mCredited, mFree, mThreads);
    chooseRoutines();
    mSample = FreeText();
    mSampleText = EventText();
    PageVector<qint32>().swap(mSampleAt);
    progress(900);
    findInterleaved();
    if (cancelled())
        return stopped;
    Discovery discovery = result();
    progress(1000);
    return discovery;
}

} // namespace

Discovery discover(const domain::Traces& traces, const Settings& settings, const Control& control)
{
    try {
        Finder finder(traces, settings, control);
        return finder.run();
    } catch (const std::bad_alloc&) {
        Discovery failed;
        failed.mOutOfMemory = true;
        return failed;
    }
}

} // namespace discovery
