/*
 * Walks a text one character at a time and calls a json::Reader for what it finds, as the
 * yardstick for json::Parser. Braces and brackets push and pop a stack of frames, and each
 * delimiter flushes what has piled up before it: the open token becomes a number, a waiting string
 * becomes an array element. A reader may push another from inside a begin call; that one gets the
 * calls until its container closes. parse() resets this state, so one object can walk many texts.
 */
#pragma once

// A deliberately plain parser for comparison: one character per turn, no
// searches, no run skipping, every number through QString::toDouble. The
// real parser must give the same calls and the same result on any text.

#include "json/reader.h"
#include "json/stack.h"

#include <QString>

#include <vector>

class ReferenceWalk : public json::Stack
{
public:
    // Bits, so that close() can test a popped frame with &: a reader's 0 matches neither kind and
    // the popping goes on.
    enum { KindReader = 0, KindObject = 1, KindArray = 2 };

    // Escaped: JSON's escapes are decoded, as json::StringMode::Escaped does.
    explicit ReferenceWalk(bool escaped = false)
        : mEscaped(escaped)
    {
    }

    bool parse(const QString& text, json::Reader* reader)
    {
        mStates.clear();
        mReader = nullptr;
        if (!pushReader(reader))
            return false;
        mColon = false;
        mTokenStart = -1;
        mKey = QString();
        mText = QString();
        mTextData = text;
        qsizetype length = text.indexOf(QChar(u'\0'));
        if (length < 0)
            length = text.size();
        if (length == 0)
            return true;
        if (!mReader)
            return false;
        for (qsizetype i = 0;;) {
            const QChar c = text[i];
            if (c == u'{' || c == u'[') {
                const int kind = c == u'{' ? KindObject : KindArray;
                mColon = false;
                // The container goes on the stack before the reader hears of it, so a reader
                // pushed from inside the begin call lands above it and is popped, with its end
                // call, when the container closes.
                mStates.push_back({nullptr, kind, 0});
                if (kind == KindObject)
                    mReader->beginObject(*this, mKey);
                else
                    mReader->beginArray(*this, mKey);
                mKey = QString();
            } else if (c == u'}') {
                flush(i);
                if (!close(KindObject))
                    return false;
            } else if (c == u']') {
                flushArray(i);
                if (!close(KindArray))
                    return false;
            } else if (c == u':') {
                mColon = true;
            } else if (c == u',') {
                flush(i);
                mColon = false;
            } else if (c == u'"') {
                const qsizetype first = i + 1;
                if (first == length)
                    return false;
                qsizetype last = first;
                while (last < length && text[last] != u'"') {
                    // An escape takes two units, so a quote after a backslash does not close the
                    // string. A backslash at the very end carries last to length + 1, which is why
                    // the test below is >= and not ==.
                    if (mEscaped && text[last] == u'\\')
                        ++last;
                    ++last;
                }
                if (last >= length)
                    return false;
                const QString chars
                    = mEscaped ? unescape(text.mid(first, last - first)) : text.mid(first, last - first);
                // Without a colon the string may be a member's key or an array element. It waits
                // in mKey, and flushArray() hands it out as an element at the next delimiter if
                // the container is an array.
                if (!mColon) {
                    mKey = chars.isEmpty() ? QString() : chars;
                } else {
                    mColon = false;
                    mText = chars.isEmpty() ? QString() : chars;
                    mReader->stringValue(*this, mKey, mText);
                    mKey = QString();
                }
                i = last;
            } else if (c.isSpace()) {
                flush(i);
            } else if (mTokenStart < 0) {
                mTokenStart = i;
            }
            ++i;
            // The end of the text flushes nothing: a token with no delimiter after it is lost, and
            // containers still open are no failure.
            if (i == length)
                return true;
            if (!mReader)
                return false;
        }
    }

    bool pushReader(json::Reader* reader) override
    {
        if (!reader)
            return false;
        mStates.push_back({reader, KindReader, 0});
        mReader = reader;
        return true;
    }

    int valueCount() override { return mStates.empty() ? 0 : mStates.back().mCount; }

private:
    // One escape at a time, with no look-ahead beyond what it needs.
    static QString unescape(const QString& s)
    {
        const auto hex4 = [&s](qsizetype at, int* digits) {
            int unit = 0;
            *digits = 0;
            for (; *digits < 4 && at + *digits < s.size(); ++*digits) {
                const int d = QStringView(s).mid(at + *digits, 1).toInt(nullptr, 16);
                const QChar c = s[at + *digits];
                if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
                    break;
                unit = unit * 16 + d;
            }
            return *digits == 4 ? unit : -1;
        };
        QString out;
        for (qsizetype i = 0; i < s.size();) {
            if (s[i] != u'\\' || i + 1 == s.size()) {
                out += s[i++];
                continue;
            }
            const QChar c = s[i + 1];
            const qsizetype simple = QStringLiteral("\"\\/bfnrt").indexOf(c);
            if (simple >= 0) {
                out += QStringLiteral("\"\\/\b\f\n\r\t")[simple];
                i += 2;
            } else if (c != u'u') {
                out += s[i];
                out += c;
                i += 2;
            } else {
                int digits = 0;
                const int unit = hex4(i + 2, &digits);
                i += 2 + digits;
                if (unit < 0 || QChar::isLowSurrogate(char32_t(unit))) {
                    out += QChar(0xfffd);
                } else if (!QChar::isHighSurrogate(char32_t(unit))) {
                    out += QChar(char16_t(unit));
                } else {
                    int lowDigits = 0;
                    const int low = i + 1 < s.size() && s[i] == u'\\' && s[i + 1] == u'u'
                        ? hex4(i + 2, &lowDigits)
                        : -1;
                    if (low >= 0 && QChar::isLowSurrogate(char32_t(low))) {
                        out += QChar(char16_t(unit));
                        out += QChar(char16_t(low));
                        i += 6;
                    } else {
                        out += QChar(0xfffd);
                    }
                }
            }
        }
        return out;
    }

    struct Frame
    {
        json::Reader* mReader;
        int mKind;
        // Values given while this frame was on top; members of objects are not counted.
        int mCount;
    };

    bool insideArray() const
    {
        for (auto it = mStates.rbegin(); it != mStates.rend(); ++it) {
            if (it->mKind != KindReader)
                return it->mKind == KindArray;
        }
        return false;
    }

    bool takeNumber(qsizetype end, double* value)
    {
        const qsizetype start = mTokenStart;
        mTokenStart = -1;
        if (start < 0 || start == end)
            return false;
        bool ok = false;
        *value = mTextData.mid(start, end - start).toDouble(&ok);
        return ok;
    }

    void flush(qsizetype end)
    {
        if (insideArray()) {
            flushArray(end);
            return;
        }
        const bool token = mTokenStart >= 0 && mTokenStart != end;
        if (!mColon) {
            mTokenStart = -1;
            return;
        }
        double value = 0;
        if (takeNumber(end, &value))
            mReader->numberValue(*this, mKey, value);
        // The key goes with its token even when that was no number, as in {"a": true}. If kept, it
        // would come out later as an element of an enclosing array.
        if (token)
            mKey = QString();
    }

    void flushArray(qsizetype end)
    {
        // The waiting string goes out before the number: ["k": 5] gives 'k' with count 0, then 5
        // with count 1.
        if (!mKey.isEmpty()) {
            mReader->stringValue(*this, QString(), mKey);
            ++mStates.back().mCount;
            mKey = QString();
        }
        double value = 0;
        if (!takeNumber(end, &value))
            return;
        if (mReader) {
            mReader->numberValue(*this, QString(), value);
            ++mStates.back().mCount;
        }
    }

    bool close(int kind)
    {
        mReader = nullptr;
        mColon = false;
        for (;;) {
            if (mStates.empty())
                return false;
            // Containers of the other kind that lie above the match are popped too, and their
            // readers get the end call of the closer that was read: in [{"a": 1] the object's
            // reader gets endArray. The call comes before the pop, so valueCount() still gives the
            // count of what is closing.
            if (json::Reader* reader = mStates.back().mReader) {
                if (kind == KindObject)
                    reader->endObject(*this);
                else
                    reader->endArray(*this);
                reader->released();
            }
            const int popped = mStates.back().mKind;
            mStates.pop_back();
            if (popped & kind)
                break;
        }
        for (auto it = mStates.rbegin(); it != mStates.rend(); ++it) {
            if (it->mReader) {
                mReader = it->mReader;
                return true;
            }
        }
        return false;
    }

    std::vector<Frame> mStates;
    json::Reader* mReader = nullptr;
    QString mKey;
    QString mText;
    QString mTextData;
    bool mColon = false;
    qsizetype mTokenStart = -1;
    bool mEscaped = false;
};
