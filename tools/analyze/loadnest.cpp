#include "loadnest.h"

#include "domain/nest.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace analyze {

namespace {

domain::LoadReport cannotOpen(domain::Nest& nest, int error)
{
    nest.clear();
    domain::LoadReport report;
    report.mOutcome = domain::LoadReport::CannotOpen;
    report.mError = QString::fromLocal8Bit(std::strerror(error));
    return report;
}

} // namespace

domain::LoadReport loadLog(
    const QByteArray& path, domain::Nest& nest, const domain::CsvOptions& csv, domain::Traces* traces)
{
    // Blocks on a FIFO until a writer comes, as every tool that reads one.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return cannotOpen(nest, errno);
    // A folder opens for reading on Linux, only to fail at the first read.
    struct stat info;
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (error != 0) {
        ::close(fd);
        return cannotOpen(nest, error);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        nest.clear();
        domain::LoadReport report;
        report.mOutcome = domain::LoadReport::CannotOpen;
        report.mError = file.errorString();
        return report;
    }
    domain::LoadControl control;
    control.mName = QFile::decodeName(path);
    control.mCsv = csv;
    control.mTraces = traces;
    control.mPartThreads = -1;
    domain::LogLoader loader;
    return loader.load(&file, nest, control);
}

} // namespace analyze
