#pragma once

#include "json/framestack.h"
#include "json/scan.h"
#include "json/stack.h"
#include "json/stringmode.h"

#include <QString>

#include <atomic>
#include <vector>

class QIODevice;

namespace json {

class Reader;

// A tolerant streaming JSON parser that builds no tree. It reports what it
// meets to the current reader and never reports a syntax error: it carries
// on, or stops early with a false result. Strings are read raw (no escapes)
// unless the string mode says otherwise, numbers are read as
// QString::toDouble reads them, and true, false and null yield nothing.
class Parser : public Stack
{
public:
    Parser();
    ~Parser() override;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Walks the text QTextStream::readAll() would give for the whole device
    // with reader as the top reader. False when it stopped early or was
    // cancelled. Every device is read in blocks and its text ends at its
    // first NUL, so a device without end is read only a little past one.
    // The text is decoded into a small window as the walk goes, so views
    // given to readers live only until the call returns.
    bool parse(QIODevice* device, Reader* reader);
    // The same walk over text that is already decoded, so decoding and the
    // walk can be timed apart.
    bool parse(const QString& text, Reader* reader);

    // Until a string holding a backslash shows, a raw and an escaped read
    // of a text are the same. With checkpoints on, a raw parse of a UTF-8
    // device keeps the state it had at the { of each top-level object, and
    // at the first string holding a backslash inside one (no object closed
    // in it before) keeps that object's for good and tells the reader
    // (Reader::mark). resume() then walks on from there, on the same
    // device, with reader as the top reader and the string mode set: the
    // walk an escaped parse would make from that { on. The reader must be
    // put back as it was at the { beforehand.
    void setCheckpoints(bool on) { mCheckpoints = on; }
    bool hasCheckpoint() const { return mHaveCheckpoint; }
    // Where resume() reads from: the byte of the device, and the character
    // of the text, that begin the checkpoint's piece of text.
    qint64 checkpointByte() const { return mCheckpoint.mPieceByte; }
    bool resume(QIODevice* device, Reader* reader);

    // A raw walk of the device's text from the { of a top-level object,
    // which begins at the given byte (a UTF-8 sequence's edge) and character
    // of the text that begins at textStart: the walk a parse from the start
    // makes from there on, when it had no object open there and, with
    // inArray, the objects are the elements of one array at the top. For a
    // reader that pushes itself at every container, like resume().
    bool parseFrom(
        QIODevice* device, Reader* reader, qint64 textStart, qint64 byte, qint64 chars, bool inArray);
    // The last parse walked to its end and left the walk where a parse
    // of the whole text is between two top-level objects (as parseFrom()
    // with inArray sets out), with no stop, tell, \" or NUL on the way.
    bool atRecordEdge(bool inArray) const;
    // Characters of text the last parse of a device walked to its end.
    qint64 textChars() const { return mTextChars; }

    // Raw by default. Escaped decodes JSON's escapes: a decoded string is
    // handed to readers as a view of a scratch string, valid as any view is.
    // Mixed reads raw up to the { at the character offset that
    // setEscapesFrom() gives, and escaped from there on.
    void setStringMode(StringMode mode) { mSetMode = mode; }
    StringMode stringMode() const { return mSetMode; }
    void setEscapesFrom(qint64 offset) { mEscapesFrom = offset; }
    // Of a Mixed parse that reached that {: its line and column, 0 else.
    qint64 escapesLine() const { return mEscapesBegan ? mEscapesPosition.line() : 0; }
    qint64 escapesColumn() const { return mEscapesBegan ? mEscapesPosition.column() : 0; }

    // What a raw read meets when the text was written with escapes. A tell:
    // a string whose closing quote follows a backslash and is followed by
    // something that cannot follow a string (anything but whitespace, a
    // comma, a colon or a closing bracket). With stop at tell, a raw parse
    // stops at the first one and returns false.
    void setStopAtTell(bool stop) { mStopAtTell = stop; }
    bool sawTell() const { return mSawTell; }
    // The character offset in the text of the { of the top-level object
    // (one inside no other object) that held the tell; -1 when the tell was
    // outside any object or there was none.
    qint64 tellRecordingOffset() const { return mTellRecordingAt; }
    // A string closed by a quote right after a backslash, i.e. the text
    // held a \" inside a string as the raw read saw it.
    bool sawBackslashQuote() const { return mSawBackslashQuote; }

    // Where the last parse stopped early (returned false, not cancelled):
    // the line (1-based; LF, CR LF and a lone CR each end one) and the
    // column (1-based, in code points, so a surrogate pair is one) of the
    // character it stopped at: a closing bracket without its container, the
    // opening quote of a string that does not close, or what follows a
    // tell's quote. Both 0 after any other parse.
    qint64 stopLine() const { return mStopped ? mPosition.line() : 0; }
    qint64 stopColumn() const { return mStopped ? mPosition.column() : 0; }
    // The text ended at a NUL character (between values, or inside a string,
    // where the parse stopped early): true, with its place as above, or that
    // of the string's opening quote.
    bool endedAtNul() const { return mAtNul; }
    qint64 nulLine() const { return mAtNul ? mPosition.line() : 0; }
    qint64 nulColumn() const { return mAtNul ? mPosition.column() : 0; }

    // A parse of a device looks at cancel once per window of text, and
    // stops with a false result once it is true; it stores the bytes taken
    // from the device in bytesRead as it goes. Either may be null; neither
    // is owned.
    void setCancel(const std::atomic<bool>* cancel) { mCancel = cancel; }
    void setBytesRead(std::atomic<qint64>* bytesRead) { mBytesRead = bytesRead; }
    bool cancelled() const { return mCancelled; }

    // Memory the parse stack holds, which a deep text makes grow.
    std::size_t stackBytes() const { return mStates.bytes(); }

    bool pushReader(Reader* reader) override;
    int valueCount() override;

    // Time the last parse(QIODevice*) spent reading and decoding, so a caller
    // can see where a load's time goes without decoding the text apart.
    qint64 decodeNanoseconds() const { return mDecodeNs; }

private:
    struct Checkpoint
    {
        qint64 mChar = 0; // of the {
        qint64 mPieceChar = 0; // where its decoded piece begins
        qint64 mPieceByte = 0;
        FrameStack mFrames;
        QString mKey; // a deep copy
        bool mColon = false;
        int mInner = 0;
        TextPosition mPosition; // of the {, on a device counted as it goes
    };
    // A piece of decoded text in the window.
    struct Piece
    {
        qint64 mChar;
        qint64 mByte;
        bool mClean; // a decoder made at mByte gives the same characters
    };

    bool begin(Reader* reader);
    void resetWalk();
    void takeCandidate(const QChar* p);
    void sawBackslash();
    void dropViews();
    enum WalkResult { Walked, Stopped, Suspended };
    bool parseText(const QString& text);
    WalkResult walk(const QChar* p, const QChar* end, bool last, const QChar** resume);
    // Where a walk goes on from: the character it begins at, and the piece
    // of text around it, which begins at a byte of the device.
    struct From
    {
        qint64 mChar;
        qint64 mPieceChar;
        qint64 mPieceByte;
    };
    bool parseStream(QIODevice* device, const From* from);
    // Where the walk stopped, as a text position, in the window's terms.
    void countStop(QIODevice* device, qint64 start, qint64 dropped, const QChar* window);
    // Moves what the walk has not taken yet to the window's start, doubling
    // the window when that is more than half of it.
    void keepUnwalked(std::unique_ptr<QChar[]>& window, qsizetype& size, qsizetype room, qsizetype& filled,
        qsizetype& at, qint64& dropped, const QChar* resume);
    WalkResult stop(const QChar* p, WalkResult result)
    {
        mStopAt = p;
        return result;
    }
    void countTo(const QChar* p);
    void atText(const QChar* start, const QChar* end, qint64 offset);
    void beginEscapes(const QChar* p);
    void countFromStart(QIODevice* device, qint64 start, qint64 chars, TextPosition* position);
    void moveViews(const QChar* from, const QChar* to);
    const QChar* token(const QChar* p, const QChar* end);
    const QChar* colon(const QChar* p, const QChar* end);
    enum StringResult { StringRead, StringOpen, StringAtNul, StringTell };
    StringResult string(const QChar* p, const QChar* end, const QChar** next);
    StringResult escapedString(const QChar* first, const QChar* end, const QChar** next);
    const QChar* flatArray(const QChar* p, const QChar* end);
    // The walk's steps at a bracket at p: each returns the character after
    // what it read, or null where the walk stops there (stop() was called).
    const QChar* openObject(const QChar* p);
    const QChar* openArray(const QChar* p, const QChar* end);
    // kind: FrameStack::KindObject or KindArray, as the bracket is.
    const QChar* closeAt(const QChar* p, int kind);
    // How the walk ends at a string it could not read whole, and at the end
    // of its text.
    WalkResult stopAtString(StringResult read, const QChar* p, bool last, const QChar** resume);
    WalkResult atEnd(const QChar* p, bool last, const QChar** resume);
    bool pushContainer(int kind);
    bool closeContainer(int kind);
    void flush(const QChar* end);
    void flushArray(const QChar* end);
    bool readNumber(const QChar* end, double* value);

    FrameStack mStates;
    Reader* mReader = nullptr;
    QString mKey; // pending key, or pending string element in an array; a view
    QString mText; // scratch: the copied string value of an object member
    QString mFlatText; // the text of a flat array, a view
    QString mKeyBuffer; // scratch: a key with escapes, decoded; mKey views it
    bool mKeyDecoded = false; // mKey views mKeyBuffer, not the text
    StringMode mSetMode = StringMode::Raw;
    StringMode mMode = StringMode::Raw; // Raw or Escaped, as strings are read now
    qint64 mEscapesFrom = -1;
    const QChar* mEscapesAt = nullptr; // the { where a Mixed parse turns, in the text at hand
    bool mEscapesBegan = false;
    bool mCountAlong = false; // the text's place is counted as the walk goes
    TextPosition mEscapesPosition;
    // Offsets: the text at hand begins at this character of the whole text.
    const QChar* mTextStart = nullptr;
    qint64 mTextOffset = 0;
    int mObjectsOpen = 0; // object frames on the stack
    qint64 mRecordingAt = -1; // offset of the { of the open top-level object
    qint64 mTellRecordingAt = -1;
    bool mCheckpoints = false;
    bool mWatchBackslash = false; // no string held a backslash yet
    bool mHaveCheckpoint = false;
    bool mCandidateValid = false; // mCandidate holds the open top-level object's state
    bool mInnerClosed = false; // an object closed inside it since
    Checkpoint mCandidate;
    Checkpoint mCheckpoint;
    std::vector<Piece> mPieces;
    qint64 mDeviceStart = 0;
    bool mStopAtTell = false;
    bool mSawTell = false;
    bool mSawBackslashQuote = false;
    const std::atomic<bool>* mCancel = nullptr;
    std::atomic<qint64>* mBytesRead = nullptr;
    bool mCancelled = false;
    bool mStopped = false; // stopped early, so mPosition holds where
    bool mAtNul = false; // ended at a NUL, so mPosition holds where
    bool mMoreText = false; // the walk's text goes on past its end
    const QChar* mStopAt = nullptr; // where the walk stopped
    // The place of mCountedTo in the text.
    const QChar* mCountedTo = nullptr;
    TextPosition mPosition;
    int mInner = 0; // kind of the innermost container, kept by push and close
    bool mColon = false;
    const QChar* mTokenStart = nullptr;
    // Where the plain decimal read at the token's start ends, and its value.
    const QChar* mNumberEnd = nullptr;
    double mNumber = 0;
    qint64 mDecodeNs = 0;
    qint64 mTextChars = 0;
};

} // namespace json
