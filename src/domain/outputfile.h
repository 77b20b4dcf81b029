#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

class QIODevice;

namespace domain {

// A file the tool writes. A regular file (or a new one) is written aside and
// put in place whole by commit, so a failed write leaves what was there, or
// nothing; a device or a pipe (/dev/stdout, say) is written directly, since
// putting a file in its place would replace the device itself.
class OutputFile
{
public:
    explicit OutputFile(const QString& path);

    bool open();
    QIODevice* device();
    // Everything written is in place; false, with the target as it was
    // where it can be, when any write or the commit failed.
    bool commit();
    // Drops what was written aside.
    void cancel();
    QString errorString() const;
    // A write or the commit set an error; a short write sets none.
    bool hasError() const;

private:
    QSaveFile mSaved;
    QFile mDirect;
    bool mIsDirect;
};

} // namespace domain
