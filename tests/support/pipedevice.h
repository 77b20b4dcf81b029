#pragma once

// A pipe's face over bytes in memory, for the reading road's tests: no seek,
// no size, the bytes a few at a time, as a pipe may give them.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

class PipeDevice : public QIODevice
{
public:
    PipeDevice(const QByteArray& bytes, qint64 chunk)
        : mBytes(bytes)
        , mChunk(chunk)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        const qint64 n = std::min<qint64>({size, mChunk, mBytes.size() - mAt});
        if (n <= 0)
            return -1;
        std::memcpy(data, mBytes.constData() + mAt, size_t(n));
        mAt += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray mBytes;
    qint64 mChunk;
    qint64 mAt = 0;
};
