#include "json/parser.h"

#include "json/decode.h"
#include "json/number.h"
#include "json/reader.h"
#include "json/scan.h"
#include "json/view.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <algorithm>
#include <memory>

#include <cstring>
#include <exception>
#include <limits>

// The walk's steps are small and run per character; inlined into the walk
// they cost a fifth less.
#if defined(__GNUC__)
#define JSON_STEP inline __attribute__((always_inline))
#else
#define JSON_STEP inline
#endif

namespace json {

namespace {

// Characters of text the walk sees at once, and the bytes decoded at a time.
// The tiny window (a build for the fuzzer and the tests) makes almost every
// input cross a window's edge.
#ifdef VARNELLE_TINY_WINDOW
constexpr qsizetype WindowChars = 64;
constexpr qsizetype DecodePiece = 16;
#else
constexpr qsizetype WindowChars = 64 * 1024;
constexpr qsizetype DecodePiece = 16384;
#endif

enum CharClass : unsigned char {
    ClassOther,
    ClassOpenObject,
    ClassCloseObject,
    ClassOpenArray,
    ClassCloseArray,
    ClassColon,
    ClassComma,
    ClassQuote,
    ClassSpace,
    ClassEnd, // NUL: the text ends at its first one
};

struct ClassTable
{
    unsigned char mClass[128];
};

// ASCII classes; the spaces are those QChar::isSpace names below 128.
constexpr ClassTable makeClassTable()
{
    ClassTable table{};
    for (int c = 0; c < 128; ++c)
        table.mClass[c] = (c == 0x20 || (c >= 0x09 && c <= 0x0d)) ? ClassSpace : ClassOther;
    table.mClass[int('{')] = ClassOpenObject;
    table.mClass[int('}')] = ClassCloseObject;
    table.mClass[int('[')] = ClassOpenArray;
    table.mClass[int(']')] = ClassCloseArray;
    table.mClass[int(':')] = ClassColon;
    table.mClass[int(',')] = ClassComma;
    table.mClass[int('"')] = ClassQuote;
    table.mClass[0] = ClassEnd;
    return table;
}

constexpr ClassTable sClassTable = makeClassTable();

inline unsigned char classOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return sClassTable.mClass[u];
    return c.isSpace() ? ClassSpace : ClassOther;
}

const QString sNull;

inline const QString& nullString()
{
    return sNull;
}

// A character that cannot follow a string in JSON, and is no end of text.
inline bool isTell(QChar c)
{
    switch (classOf(c)) {
    case ClassSpace:
    case ClassComma:
    case ClassColon:
    case ClassCloseArray:
    case ClassCloseObject:
    case ClassEnd:
        return false;
    default:
        return true;
    }
}

} // namespace

Parser::Parser() = default;

// No reader is called.
Parser::~Parser() = default;

bool Parser::parse(QIODevice* device, Reader* reader)
{
    if (!device || !reader)
        return false;
    if (!begin(reader))
        return false;
    mDeviceStart = device->pos(); // before the decoder reads
    const bool done = parseStream(device, nullptr);
    dropViews(); // before the text goes
    return done;
}

// The walk of the device's text as parseText() walks it whole, but decoded
// into a window that stays in the cache: no buffer of the whole file to fault
// in and fill. At the window's end the walk suspends; the text that its views
// (pending key, open token) and the string it was in still need moves to the
// front, and more is decoded after it. The window grows only for a piece that
// does not fit.
bool Parser::parseStream(QIODevice* device, const From* from)
{
    const qint64 start = mDeviceStart;
    // A resumed walk decodes from its checkpoint's piece on, in the same
    // pieces as the first decoder, so it gives the same characters.
    const bool fromPiece = from && from->mPieceByte != start;
    std::unique_ptr<StreamDecoder> made = fromPiece ? std::make_unique<StreamDecoder>(device, DecodePiece,
                                              QStringConverter::Utf8, from->mPieceByte - start)
                                                    : std::make_unique<StreamDecoder>(device, DecodePiece);
    StreamDecoder& decoder = *made;
    const qint64 bytesBefore = fromPiece ? from->mPieceByte - start : 0;
    const qsizetype room = decoder.room();
    qsizetype size = WindowChars + room;
    std::unique_ptr<QChar[]> window(new QChar[size]);
    qsizetype filled = 0;
    qsizetype at = from ? from->mChar - from->mPieceChar : 0;
    mDecodeNs = 0;
    mCountedTo = window.get() + at;
    // The place where a parse stops is rarely asked for, so a device that
    // can seek is not counted as it goes but read again up to that place.
    const bool countAlong = device->isSequential();
    mCountAlong = countAlong;
    qint64 dropped = from ? from->mPieceChar : 0; // characters gone from the window before its start
    QElapsedTimer decoding;
    for (;;) {
        if (mCancel && mCancel->load(std::memory_order_relaxed)) {
            mCancelled = true;
            return false;
        }
        decoding.start();
        while (size - filled >= room && !decoder.atEnd()) {
            if (mWatchBackslash)
                mPieces.push_back(
                    {dropped + filled, start + decoder.bytesDecoded(), decoder.atSequenceEdge()});
            filled += decoder.next(window.get() + filled);
        }
        mDecodeNs += decoding.nsecsElapsed();
        if (mBytesRead)
            mBytesRead->store(bytesBefore + decoder.bytesRead(), std::memory_order_relaxed);
        const bool last = decoder.atEnd();
        const QChar* resume = nullptr;
        atText(window.get(), window.get() + filled, dropped);
        const WalkResult result = walk(window.get() + at, window.get() + filled, last, &resume);
        if (result == Walked && mAtNul)
            countStop(device, start, dropped, window.get());
        if (result != Suspended && mEscapesBegan && !countAlong) {
            countFromStart(device, start, mEscapesFrom, &mEscapesPosition);
        }
        if (result == Walked) {
            mTextChars = dropped + filled;
            return true;
        }
        if (result == Stopped) {
            countStop(device, start, dropped, window.get());
            mStopped = true;
            return false;
        }
        keepUnwalked(window, size, room, filled, at, dropped, resume);
    }
}

void Parser::countStop(QIODevice* device, qint64 start, qint64 dropped, const QChar* window)
{
    if (mCountAlong)
        countTo(mStopAt);
    else
        countFromStart(device, start, dropped + (mStopAt - window), &mPosition);
}

void Parser::keepUnwalked(std::unique_ptr<QChar[]>& window, qsizetype& size, qsizetype room,
    qsizetype& filled, qsizetype& at, qint64& dropped, const QChar* resume)
{
    const QChar* keep = resume;
    if (mTokenStart && mTokenStart < keep)
        keep = mTokenStart;
    if (!mKey.isNull() && !mKeyDecoded && mKey.constData() < keep)
        keep = mKey.constData();
    if (mCountAlong)
        countTo(keep); // the text before it goes
    dropped += keep - window.get();
    while (mPieces.size() >= 2 && mPieces[1].mChar <= dropped)
        mPieces.erase(mPieces.begin());
    const qsizetype kept = filled - (keep - window.get());
    // A piece that fills half the window doubles it, so a long one is
    // walked again only a few times.
    if (kept > (size - room) / 2) {
        const qsizetype larger = 2 * size;
        std::unique_ptr<QChar[]> grown(new QChar[larger]);
        std::copy(keep, keep + kept, grown.get());
        moveViews(keep, grown.get());
        at = resume - keep;
        window = std::move(grown);
        size = larger;
        mCountedTo = window.get();
    } else {
        std::memmove(window.get(), keep, kept * sizeof(QChar));
        moveViews(keep, window.get());
        at = resume - keep;
        mCountedTo = window.get();
    }
    filled = kept;
}

// The views into the text at from now view the same characters at to.
void Parser::moveViews(const QChar* from, const QChar* to)
{
    if (mTokenStart) {
        mTokenStart = to + (mTokenStart - from);
        if (mNumberEnd)
            mNumberEnd = to + (mNumberEnd - from);
    } else {
        mNumberEnd = nullptr; // belongs to the open token only
    }
    if (!mKey.isNull() && !mKeyDecoded)
        setView(mKey, to + (mKey.constData() - from), mKey.size());
}

bool Parser::parse(const QString& text, Reader* reader)
{
    if (!reader)
        return false;
    if (!begin(reader))
        return false;
    const bool done = parseText(text);
    dropViews();
    return done;
}

void Parser::dropViews()
{
    mKey = QString();
    mTokenStart = nullptr;
    mNumberEnd = nullptr;
}

bool Parser::begin(Reader* reader)
{
    mStates.clear();
    mReader = nullptr;
    mInner = 0;
    if (!pushReader(reader))
        return false;
    mKey = QString();
    resetWalk();
    mWatchBackslash = mCheckpoints && mMode == StringMode::Raw;
    mHaveCheckpoint = false;
    mCandidateValid = false;
    mPieces.clear();
    return true;
}

bool Parser::resume(QIODevice* device, Reader* reader)
{
    if (!device || !reader || !mHaveCheckpoint)
        return false;
    mStates = mCheckpoint.mFrames;
    mStates.replaceReaders(reader);
    mReader = reader;
    mInner = mCheckpoint.mInner;
    resetWalk();
    mColon = mCheckpoint.mColon;
    mKey = QString();
    if (!mCheckpoint.mKey.isEmpty()) {
        // Not in the window, so the window's moves leave it be.
        mKeyBuffer = mCheckpoint.mKey;
        setView(mKey, mKeyBuffer.constData(), mKeyBuffer.size());
        mKeyDecoded = true;
    }
    mPosition = mCheckpoint.mPosition;
    mHaveCheckpoint = false;
    mWatchBackslash = false;
    mPieces.clear();
    const From from{mCheckpoint.mChar, mCheckpoint.mPieceChar, mCheckpoint.mPieceByte};
    const bool done = parseStream(device, &from);
    dropViews();
    return done;
}

bool Parser::parseFrom(
    QIODevice* device, Reader* reader, qint64 textStart, qint64 byte, qint64 chars, bool inArray)
{
    if (!device || !reader)
        return false;
    if (!begin(reader))
        return false;
    // The frames the walk had there: the top reader's, and the array's
    // with the reader pushed at it.
    if (inArray && (!pushContainer(FrameStack::KindArray) || !pushReader(reader)))
        return false;
    mDeviceStart = textStart;
    const From from{chars, chars, byte};
    const bool done = parseStream(device, byte == textStart ? nullptr : &from);
    dropViews();
    return done;
}

bool Parser::atRecordEdge(bool inArray) const
{
    if (mStopped || mAtNul || mCancelled || mSawTell || mSawBackslashQuote || mObjectsOpen != 0)
        return false;
    if (!inArray)
        return mStates.depth() == 1;
    return mStates.depth() == 3 && mInner == FrameStack::KindArray;
}

void Parser::resetWalk()
{
    mColon = false;
    mTokenStart = nullptr;
    mNumberEnd = nullptr;
    mKeyDecoded = false;
    mInnerClosed = false;
    mText = QString();
    mSawTell = false;
    mSawBackslashQuote = false;
    mMode = mSetMode == StringMode::Escaped ? StringMode::Escaped : StringMode::Raw;
    mEscapesAt = nullptr;
    mEscapesBegan = false;
    mEscapesPosition = TextPosition();
    mObjectsOpen = 0;
    mRecordingAt = -1;
    mTellRecordingAt = -1;
    mCancelled = false;
    mStopped = false;
    mAtNul = false;
    mStopAt = nullptr;
    mCountedTo = nullptr;
    mPosition = TextPosition();
    mTextChars = 0;
}

bool Parser::pushReader(Reader* reader)
{
    if (!reader)
        return false;
    try {
        mStates.pushReader(reader);
    } catch (const std::exception&) {
        return false;
    }
    mReader = reader;
    return true;
}

int Parser::valueCount()
{
    return int(qMin<qint64>(mStates.topCount(), std::numeric_limits<int>::max()));
}

JSON_STEP bool Parser::pushContainer(int kind)
{
    mColon = false;
    try {
        mStates.pushContainer(kind);
    } catch (const std::exception&) {
        return false;
    }
    mInner = kind;
    return true;
}

bool Parser::closeContainer(int kind)
{
    Reader* const current = mReader;
    bool called = false;
    mReader = nullptr;
    mColon = false;
    for (;;) {
        if (mStates.isEmpty()) {
            mInner = 0;
            return false;
        }
        if (mStates.topKind() == FrameStack::KindReader) {
            Reader* const reader = mStates.reader();
            called = true;
            if (kind == FrameStack::KindObject)
                reader->endObject(*this);
            else
                reader->endArray(*this);
            reader->released();
        }
        const int popped = mStates.topKind();
        mStates.pop();
        if (popped == FrameStack::KindObject && --mObjectsOpen > 0)
            mInnerClosed = true;
        if (popped & kind)
            break;
    }
    mInner = mStates.innermostKind();
    // The current reader is that of the nearest reader frame; when only
    // container frames went, that frame is still there.
    if (!called) {
        mReader = current;
        return true;
    }
    mReader = mStates.reader();
    return mReader != nullptr;
}

JSON_STEP bool Parser::readNumber(const QChar* end, double* value)
{
    const QChar* start = mTokenStart;
    mTokenStart = nullptr;
    if (!start || start == end)
        return false;
    if (end == mNumberEnd) {
        *value = mNumber; // the token is exactly the plain decimal read at its start
        return true;
    }
    return convertNumber(start, end, value);
}

// The value that ends at end, in the innermost container; outside any
// container the document behaves like the inside of an object.
JSON_STEP void Parser::flush(const QChar* end)
{
    if (!mTokenStart && mKey.isEmpty())
        return; // nothing can be pending
    if (mInner == FrameStack::KindArray) {
        flushArray(end);
        return;
    }
    if (!mColon) {
        mTokenStart = nullptr; // a bare word in key position yields nothing
        return;
    }
    const bool token = mTokenStart && mTokenStart != end;
    double value = 0;
    if (readNumber(end, &value) && mReader)
        mReader->numberValue(*this, mKey, value);
    // A value token uses up the member name, as a string value does, whether
    // it is a number or a word such as true: otherwise the name of an
    // object's last member would turn up later as a stray array element.
    if (token)
        mKey = QString();
}

JSON_STEP void Parser::flushArray(const QChar* end)
{
    if (!mKey.isEmpty()) {
        if (mReader)
            mReader->stringValue(*this, nullString(), mKey);
        mStates.count();
        mKey = QString();
    }
    double value = 0;
    if (!readNumber(end, &value))
        return;
    if (mReader) {
        mReader->numberValue(*this, nullString(), value);
        mStates.count();
    }
}

// An ordinary character at p; returns the last one of its run.
JSON_STEP const QChar* Parser::token(const QChar* p, const QChar* end)
{
    if (!mTokenStart) {
        mTokenStart = p;
        mNumberEnd = nullptr;
        double number = 0;
        const QChar* const stop = scanDecimal(p, end, &number);
        if (stop && (stop == end || classOf(*stop) != ClassOther)) {
            // The token may go on past stop; the flush checks.
            mNumberEnd = stop;
            mNumber = number;
            return stop - 1;
        }
    }
    // Ordinary characters inside a token change nothing.
    while (p + 1 != end && classOf(p[1]) == ClassOther)
        ++p;
    return p;
}

namespace {

// A number of the flat shape at p: a plain decimal followed by a comma, a
// closing bracket or an ASCII space; returns where it ends, or null.
inline const QChar* flatNumber(const QChar* p, const QChar* end, double* value)
{
    const QChar* const stop = scanDecimal(p, end, value);
    if (!stop || stop == end)
        return nullptr;
    const char16_t u = stop->unicode();
    return u == u',' || u == u']' || u == u' ' || (u >= 9 && u <= 13) ? stop : nullptr;
}

// The character after what p holds, or null: the next character that is no
// ASCII space must be c.
inline const QChar* expect(const QChar* p, const QChar* end, char16_t c)
{
    p = skipAsciiSpaces(p, end);
    return p != end && p->unicode() == c ? p + 1 : nullptr;
}

} // namespace

// The array opening at p when it has exactly the flat shape within the text
// at hand: handed to the reader in one call, and the character after its
// closing bracket returned. Null for any other shape, having done nothing, so
// the general walk reads it as always.
const QChar* Parser::flatArray(const QChar* p, const QChar* end)
{
    double n0 = 0;
    double n1 = 0;
    double n2 = 0;
    p = flatNumber(skipAsciiSpaces(p + 1, end), end, &n0);
    if (!p || !(p = expect(p, end, u',')) || !(p = expect(p, end, u'"')))
        return nullptr;
    const QChar* const first = p;
    const QChar* const last = quoteBackslashOrNul(first, end);
    if (last == end || last->unicode() != u'"' || last == first)
        return nullptr;
    if (!(p = expect(last + 1, end, u',')) || !(p = flatNumber(skipAsciiSpaces(p, end), end, &n1))
        || !(p = expect(p, end, u',')) || !(p = flatNumber(skipAsciiSpaces(p, end), end, &n2))
        || !(p = expect(p, end, u']')))
        return nullptr;
    setView(mFlatText, first, last - first);
    mColon = false;
    mReader->flatEvent(*this, mKey, n0, mFlatText, n1, n2);
    mKey = QString();
    return p;
}

// The colon at p; returns the last character it used up.
JSON_STEP const QChar* Parser::colon(const QChar* p, const QChar* end)
{
    mColon = true;
    // A flush by the usual space after a colon finds nothing pending unless
    // a token is open or an array element waits.
    if (!mTokenStart && (mKey.isEmpty() || mInner != FrameStack::KindArray)) {
        p = skipAsciiSpaces(p + 1, end) - 1;
    }
    return p;
}

// The walk's position: lines and the code points of the current line over
// the text from mCountedTo to p, which is then counted.
void Parser::countTo(const QChar* p)
{
    mPosition.advance(mCountedTo, p);
    mCountedTo = p;
}

// The text the walk is given begins at offset characters of the whole text.
void Parser::atText(const QChar* start, const QChar* end, qint64 offset)
{
    mTextStart = start;
    mTextOffset = offset;
    mEscapesAt = nullptr;
    if (mSetMode == StringMode::Mixed && !mEscapesBegan && mEscapesFrom >= offset
        && mEscapesFrom - offset < end - start)
        mEscapesAt = start + (mEscapesFrom - offset);
}

// The state at the { at p, of a top-level object, as the checkpoint that a
// string holding a backslash inside it would make.
void Parser::takeCandidate(const QChar* p)
{
    mInnerClosed = false;
    mCandidateValid = false;
    if (mTokenStart || mKeyDecoded || mMode != StringMode::Raw)
        return;
    const qint64 at = mTextOffset + (p - mTextStart);
    auto piece = std::upper_bound(
        mPieces.begin(), mPieces.end(), at, [](qint64 c, const Piece& x) { return c < x.mChar; });
    if (piece == mPieces.begin())
        return;
    --piece;
    if (!piece->mClean)
        return;
    mCandidate.mChar = at;
    mCandidate.mPieceChar = piece->mChar;
    mCandidate.mPieceByte = piece->mByte;
    mCandidate.mFrames = mStates;
    mCandidate.mKey = mKey.isEmpty() ? QString() : QString(mKey.constData(), mKey.size());
    mCandidate.mColon = mColon;
    mCandidate.mInner = mInner;
    if (mCountAlong) {
        countTo(p);
        mCandidate.mPosition = mPosition;
    }
    mCandidateValid = true;
}

// The first string holding a backslash: the text may have been written with
// escapes from here, and an escaped read need only go back to the { of the
// top-level object around it.
void Parser::sawBackslash()
{
    mWatchBackslash = false;
    mPieces.clear();
    if (!mCandidateValid || mObjectsOpen == 0 || mInnerClosed)
        return;
    mCheckpoint = std::move(mCandidate);
    mHaveCheckpoint = true;
    mReader->mark(mObjectsOpen);
}

// A Mixed parse reaches its turn: strings are read with escapes from here.
void Parser::beginEscapes(const QChar* p)
{
    mMode = StringMode::Escaped;
    mEscapesBegan = true;
    mEscapesAt = nullptr;
    // A device read in order is counted as it goes, so its place is known now;
    // another is counted again from its start once the walk is over.
    if (mCountAlong) {
        countTo(p);
        mEscapesPosition = mPosition;
    }
}

// The place of the character at offset chars of the device's text from
// start: the text decoded again, as the parse decoded it.
void Parser::countFromStart(QIODevice* device, qint64 start, qint64 chars, TextPosition* position)
{
    if (!device->seek(start))
        return;
    StreamDecoder decoder(device, DecodePiece);
    std::unique_ptr<QChar[]> piece(new QChar[decoder.room()]);
    while (chars > 0 && !decoder.atEnd()) {
        const qsizetype n = qMin<qint64>(decoder.next(piece.get()), chars);
        position->advance(piece.get(), piece.get() + n);
        chars -= n;
    }
}

bool Parser::parseText(const QString& text)
{
    if (!mReader)
        return text.isEmpty() || text.front() == QChar(u'\0');
    const QChar* resume = nullptr;
    mCountedTo = text.constData();
    mCountAlong = true;
    atText(text.constData(), text.constData() + text.size(), 0);
    const bool done = walk(text.constData(), text.constData() + text.size(), true, &resume) == Walked;
    if (!done || mAtNul)
        countTo(mStopAt);
    if (!done)
        mStopped = true;
    return done;
}

namespace {

// The character at p, or 0 at the end of the text.
JSON_STEP char16_t peek(const QChar* p, const QChar* end)
{
    return p != end ? p->unicode() : u'\0';
}

} // namespace

// A top-level object is where a recording begins.
JSON_STEP const QChar* Parser::openObject(const QChar* p)
{
    if (mObjectsOpen == 0) {
        mRecordingAt = mTextOffset + (p - mTextStart);
        if (p == mEscapesAt)
            beginEscapes(p);
        if (mWatchBackslash)
            takeCandidate(p);
    }
    if (!pushContainer(FrameStack::KindObject)) {
        stop(p, Stopped);
        return nullptr;
    }
    ++mObjectsOpen;
    mReader->beginObject(*this, mKey);
    mKey = QString();
    return p + 1;
}

JSON_STEP const QChar* Parser::openArray(const QChar* p, const QChar* end)
{
    if (!mTokenStart && mReader->flatArrays()) {
        if (const QChar* after = flatArray(p, end))
            return after;
    }
    if (!pushContainer(FrameStack::KindArray)) {
        stop(p, Stopped);
        return nullptr;
    }
    mReader->beginArray(*this, mKey);
    mKey = QString();
    return p + 1;
}

JSON_STEP const QChar* Parser::closeAt(const QChar* p, int kind)
{
    if (kind == FrameStack::KindArray)
        flushArray(p);
    else
        flush(p);
    if (!closeContainer(kind)) {
        stop(p, Stopped);
        return nullptr;
    }
    return p + 1;
}

Parser::WalkResult Parser::stopAtString(StringResult read, const QChar* p, bool last, const QChar** resume)
{
    if (read == StringOpen && !last) {
        *resume = p; // the quote: its string goes on in the text to come
        return Suspended;
    }
    if (read == StringAtNul)
        mAtNul = true; // the text ends inside the string
    return stop(p, Stopped);
}

Parser::WalkResult Parser::atEnd(const QChar* p, bool last, const QChar** resume)
{
    if (last)
        return stop(p, Walked);
    *resume = p;
    return Suspended;
}

// Walks p to end. When more text follows (not last), stops with Suspended
// where the walk must go on once it has come, and keeps every view it holds.
//
// Each step leaves p at the next character to act on. Only a close that
// fails can leave no current reader, and it ends the walk, so the reader is
// not checked per character. A step that knows the usual successors of its
// character (a comma or a bracket after a number, a colon after a key) goes
// to them directly, which the branch predictor can follow far better than
// one dispatch for everything; at the end of the text a successor is none
// and the dispatch ends the walk.
Parser::WalkResult Parser::walk(const QChar* p, const QChar* const end, bool last, const QChar** resume)
{
    mMoreText = !last;
    for (;;) {
        if (p == end)
            return atEnd(p, last, resume);
        switch (classOf(*p)) {
        case ClassSpace:
            flush(p); // and a second flush in a row would find nothing pending
            p = skipAsciiSpaces(p + 1, end);
            continue;
        case ClassOther:
            p = token(p, end) + 1;
            if (peek(p, end) == u',')
                goto comma;
            if (peek(p, end) == u']')
                goto closeArray;
            continue;
        case ClassOpenObject:
        openObject:
            if (!(p = openObject(p)))
                return Stopped;
            continue;
        case ClassCloseObject:
        closeObject:
            if (!(p = closeAt(p, FrameStack::KindObject)))
                return Stopped;
            if (peek(p, end) == u',')
                goto comma;
            continue;
        case ClassOpenArray:
        openArray:
            if (!(p = openArray(p, end)))
                return Stopped;
            continue;
        case ClassCloseArray:
        closeArray:
            if (!(p = closeAt(p, FrameStack::KindArray)))
                return Stopped;
            if (peek(p, end) == u',')
                goto comma;
            if (peek(p, end) == u'}')
                goto closeObject;
            continue;
        case ClassColon:
        colon:
            p = colon(p, end) + 1;
            if (peek(p, end) == u'[')
                goto openArray;
            if (peek(p, end) == u'"')
                goto quote;
            if (peek(p, end) == u'{')
                goto openObject;
            continue;
        case ClassComma:
        comma:
            flush(p); // which takes whatever was pending
            mColon = false;
            p = skipAsciiSpaces(p + 1, end);
            if (peek(p, end) == u'"')
                goto quote;
            continue;
        case ClassQuote:
        quote:
            if (const StringResult read = string(p, end, &p); read != StringRead)
                return stopAtString(read, p, last, resume);
            if (peek(p, end) == u',')
                goto comma;
            if (peek(p, end) == u':')
                goto colon;
            if (peek(p, end) == u']')
                goto closeArray;
            continue;
        case ClassEnd:
            mAtNul = true;
            return stop(p, Walked);
        }
    }
}

// The string whose opening quote is at p; next is set to the character after
// its closing quote.
JSON_STEP Parser::StringResult Parser::string(const QChar* p, const QChar* end, const QChar** next)
{
    const QChar* const first = p + 1;
    const QChar* last = mWatchBackslash ? quoteBackslashOrNul(first, end) : quoteOrNul(first, end);
    if (mWatchBackslash && last != end && last->unicode() == u'\\') {
        sawBackslash();
        last = quoteOrNul(last, end);
    }
    if (last == end)
        return StringOpen;
    if (last->unicode() == 0)
        return StringAtNul;
    if (last != first && last[-1].unicode() == u'\\') {
        if (mMode == StringMode::Escaped)
            return escapedString(first, end, next);
        if (last + 1 == end && mMoreText)
            return StringOpen; // what follows the quote decides, so read it with it
        mSawBackslashQuote = true;
        if (last + 1 != end && isTell(last[1])) {
            if (!mSawTell && mObjectsOpen > 0)
                mTellRecordingAt = mRecordingAt;
            mSawTell = true;
            if (mStopAtTell) {
                *next = last + 1; // what cannot follow is where the read stops
                return StringTell;
            }
        }
    } else if (mMode == StringMode::Escaped && std::find(first, last, QChar(u'\\')) != last) {
        return escapedString(first, end, next);
    }
    if (!mColon) {
        setView(mKey, last == first ? nullptr : first, last - first);
        mKeyDecoded = false;
    } else {
        mColon = false;
        if (last == first) {
            mReader->stringValue(*this, mKey, nullString());
        } else {
            mText.setUnicode(first, last - first);
            mReader->stringValue(*this, mKey, mText);
        }
        mKey = QString();
    }
    *next = last + 1;
    return StringRead;
}

// A string with escapes, whose characters start at first: decoded into a
// scratch string of its own, the key's or the value's.
Parser::StringResult Parser::escapedString(const QChar* first, const QChar* end, const QChar** next)
{
    const QChar* last = first;
    for (;;) {
        last = quoteBackslashOrNul(last, end);
        if (last == end)
            return StringOpen;
        if (last->unicode() == 0)
            return StringAtNul;
        if (last->unicode() == u'"')
            break;
        if (last + 1 == end)
            return StringOpen;
        if (last[1].unicode() == 0)
            return StringAtNul;
        last += 2; // an escaped character never closes the string
    }
    QString& out = mColon ? mText : mKeyBuffer;
    out.resize(last - first);
    out.truncate(unescape(first, last, out.data()) - out.constData());
    if (!mColon) {
        setView(mKey, out.constData(), out.size());
        mKeyDecoded = true;
    } else {
        mColon = false;
        mReader->stringValue(*this, mKey, mText);
        mKey = QString();
    }
    *next = last + 1;
    return StringRead;
}

} // namespace json
