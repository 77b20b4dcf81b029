#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>

namespace analyze {

// Bytes on their way to a C stream. Remembers the first failed write, so
// that a writer can stop early and the caller can tell at the end.
class OutputStream
{
public:
    explicit OutputStream(std::FILE* file)
        : mFile(file)
    {
    }

    void write(const char* data, qsizetype size)
    {
        if (mFailed || size <= 0)
            return;
        if (std::fwrite(data, 1, static_cast<size_t>(size), mFile) != static_cast<size_t>(size))
            mFailed = true;
    }
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    void write(char c) { write(&c, 1); }

    // Everything written reached the file.
    bool finish()
    {
        if (std::fflush(mFile) != 0)
            mFailed = true;
        return !mFailed;
    }
    bool failed() const { return mFailed; }

private:
    std::FILE* mFile;
    bool mFailed = false;
};

} // namespace analyze
