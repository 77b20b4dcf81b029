#pragma once

#include <QtGlobal>

#include <cstdint>

namespace json {

// A structural pre-scan of UTF-8 bytes read raw, which finds where the text
// may be cut between two top-level objects so that each part can be parsed
// on its own. Quote parity tells where strings are (no backslash escapes a
// quote in a raw read), and the count of open brackets outside them where
// an object is top-level: the first bracket of the text says whether the
// objects stand alone (a {) or in one array (a [).
//
// What it proposes is only a guess at the parser's structure (a bracket that
// closes the wrong kind throws the count off), so whoever cuts there checks
// the parse of each part. It stops, for good, at what can make a part parse
// otherwise than the whole text does: a backslash, a NUL, bytes that are not
// UTF-8 (their replacement depends on where decoding pieces end), or a text
// whose shape is neither.
class RecordSplitter
{
public:
    // Scans the n bytes at begin + from, which follow every byte scanned
    // before; begin is where the bytes kept by the caller start, and base the
    // place of begin in the text. Stops at the first byte that is unsafe.
    void scan(const char* begin, qsizetype from, qsizetype n, qint64 base);

    // Cuts are looked for at this place of the text and beyond; the first
    // found is kept until the next call.
    void lookFrom(qint64 at)
    {
        mLookFrom = at;
        mCut = -1;
    }
    // The place of a { that opens a top-level object right after the } of
    // another (spaces and one comma between), or -1.
    qint64 cut() const { return mCut; }
    // Where the scan stopped for good, or -1.
    qint64 unsafeAt() const { return mUnsafe; }
    // The top-level objects are the elements of an array.
    bool inArray() const { return mOuter == 1; }
    qint64 scanned() const { return mScanned; }

private:
    struct Masks
    {
        std::uint64_t mQuote = 0;
        std::uint64_t mBad = 0; // backslash or NUL
        std::uint64_t mOpen = 0; // { or [
        std::uint64_t mClose = 0; // } or ]
        std::uint64_t mHigh = 0; // a byte of a multi-byte sequence
    };
    static Masks masksOf(const unsigned char* p, int n);
    static Masks masksOf64(const unsigned char* p);
    bool block(const char* begin, qsizetype at, int n, qint64 base);
    bool validUtf8(const unsigned char* p, int n);
    bool cutBefore(const char* begin, qsizetype at) const;

    bool mInString = false;
    qint64 mDepth = 0;
    int mOuter = -1; // depth of the top-level objects, -1 before the first bracket
    int mNeed = 0; // continuation bytes still due
    unsigned char mLow = 0x80; // the range of the next continuation byte
    unsigned char mHighest = 0xbf;
    qint64 mLookFrom = 0;
    qint64 mCut = -1;
    qint64 mUnsafe = -1;
    qint64 mScanned = 0;
};

} // namespace json
