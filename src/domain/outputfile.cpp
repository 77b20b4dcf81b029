#include "domain/outputfile.h"

#include <QFileInfo>

namespace domain {

namespace {

bool isSpecialFile(const QString& path)
{
    // Follows links: a link to a device is written as the device.
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

} // namespace

OutputFile::OutputFile(const QString& path)
    : mSaved(path)
    , mDirect(path)
    , mIsDirect(isSpecialFile(path))
{
}

bool OutputFile::open()
{
    if (mIsDirect)
        return mDirect.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // Unbuffered: the write that fails says why, where a later flush would not.
    return mSaved.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QIODevice* OutputFile::device()
{
    if (mIsDirect)
        return &mDirect;
    return &mSaved;
}

bool OutputFile::commit()
{
    if (!mIsDirect)
        return mSaved.commit();
    if (mDirect.error() != QFileDevice::NoError)
        return false;
    mDirect.close();
    return mDirect.error() == QFileDevice::NoError;
}

void OutputFile::cancel()
{
    if (mIsDirect)
        mDirect.close();
    else
        mSaved.cancelWriting();
}

bool OutputFile::hasError() const
{
    return (mIsDirect ? mDirect.error() : mSaved.error()) != QFileDevice::NoError;
}

QString OutputFile::errorString() const
{
    return mIsDirect ? mDirect.errorString() : mSaved.errorString();
}

} // namespace domain
