#pragma once

// The process's resident size now, as the kernel counts it: what the
// memory checks and benchmarks watch rise and fall.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtGlobal>

#include <unistd.h>

// In bytes; -1 where it cannot be read.
inline qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}
