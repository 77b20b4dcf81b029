/*
 * Turns a CSV log into the JSON log format. convertLog opens the input, makes sure it is CSV, and
 * has CsvLogReader tell its events to a LogWriter, which appends JSON text to a buffer that drains
 * into the output. The input is checked before the output is opened, so a refused input leaves the
 * output alone. finish() must follow the last event, and the output is committed only if it
 * succeeds.
 */
#include "convert.h"

#include "domain/csvlogreader.h"
#include "domain/logloader.h"
#include "domain/outputfile.h"
#include "json/reader.h"
#include "json/stack.h"

#include <QFile>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace analyze {

namespace {

// Writes the calls it is told as the JSON text that would make them.
class LogWriter : public json::Reader
{
public:
    explicit LogWriter(QIODevice* file)
        : mFile(file)
    {
        put("[");
    }

    void beginObject(json::Stack& stack, const QString&) override
    {
        stack.pushReader(this);
        // The count is tested before it is raised, so the first recording gets no comma. Members
        // and values are separated the same way.
        put(mRecordings++ ? ",\n{" : "\n{");
        mMembers = 0;
    }
    void endObject(json::Stack&) override { put("}"); }
    void beginArray(json::Stack& stack, const QString& key) override
    {
        stack.pushReader(this);
        member(key);
        put("[");
        mValues = 0;
    }
    void endArray(json::Stack&) override
    {
        put("]");
        ++mEvents;
    }
    void stringValue(json::Stack&, const QString&, const QString& value) override
    {
        separate();
        text(value);
    }
    void numberValue(json::Stack&, const QString&, double value) override
    {
        separate();
        number(value);
    }
    bool flatArrays() const override { return true; }
    // Writes in one call what beginArray to endArray write in pieces: "down", 0, "Save", 120, 40
    // becomes "down": [0, "Save", 120, 40].
    void flatEvent(
        json::Stack&, const QString& arrayKey, double n0, const QString& key, double n1, double n2) override
    {
        member(arrayKey);
        put("[");
        number(n0);
        put(", ");
        text(key);
        put(", ");
        number(n1);
        put(", ");
        number(n2);
        put("]");
        ++mEvents;
    }

    bool finish()
    {
        put("\n]\n");
        flush();
        return mOk;
    }
    qint64 events() const { return mEvents; }

private:
    void member(const QString& name)
    {
        if (mMembers++)
            put(",\n ");
        text(name);
        put(": ");
    }
    void separate()
    {
        if (mValues++)
            put(", ");
    }
    // Keys hold no double quote, and the log format reads the rest as it
    // stands.
    void text(const QString& value)
    {
        mBuffer += '"';
        mBuffer += value.toUtf8();
        mBuffer += '"';
    }
    void number(double value)
    {
        char digits[32];
        // Whole numbers, times in milliseconds above all, as plain digits.
        const bool whole = value == std::trunc(value) && std::fabs(value) < 9007199254740992.0;
        const auto result = whole
            ? std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value))
            : std::to_chars(digits, digits + sizeof digits, value);
        mBuffer.append(digits, int(result.ptr - digits));
    }
    void put(const char* bytes)
    {
        mBuffer += bytes;
        if (mBuffer.size() >= (1 << 20))
            flush();
    }
    void flush()
    {
        // After one failed write nothing more is written, but the buffer is still emptied so it
        // cannot grow. mOk stays false for finish() to report.
        if (mOk && !mBuffer.isEmpty() && mFile->write(mBuffer) != mBuffer.size())
            mOk = false;
        mBuffer.clear();
    }

    QIODevice* mFile;
    QByteArray mBuffer;
    bool mOk = true;
    qint64 mRecordings = 0;
    int mMembers = 0;
    int mValues = 0;
    qint64 mEvents = 0;
};

} // namespace

ConvertReport convertLog(const QByteArray& path, const domain::CsvOptions& options, const QString& out)
{
    ConvertReport report;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // A directory opens without error for reading, so EISDIR is supplied by hand. errno is taken
    // here, before close() can change it.
    const int error = fd < 0 ? errno : ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (error != 0) {
        if (fd >= 0)
            ::close(fd);
        report.mOutcome = ConvertReport::CannotOpen;
        report.mError = QString::fromLocal8Bit(std::strerror(error));
        return report;
    }
    QFile file;
    // From here the QFile owns the descriptor and closes it; only when this open fails is that
    // left to the code below.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        report.mOutcome = ConvertReport::CannotOpen;
        report.mError = file.errorString();
        return report;
    }
    domain::LoadControl control;
    control.mName = QFile::decodeName(path);
    control.mCsv = options;
    // peek() leaves the position at the start, so the reader still gets the header line.
    if (!domain::LogLoader::isCsv(file.peek(16 * 1024), control)) {
        report.mOutcome = ConvertReport::NotCsv;
        return report;
    }
    // Written aside and put in place whole; a device is written directly,
    // never replaced by a file.
    domain::OutputFile save(out);
    if (!save.open()) {
        report.mOutcome = ConvertReport::Failed;
        report.mError = save.errorString();
        return report;
    }
    LogWriter writer(save.device());
    domain::CsvLogReader reader(options);
    reader.read(&file, &writer);
    report.mEvents = writer.events();
    // An early stop is no failure: the events read so far are still written and the outcome stays
    // Converted.
    report.mStoppedEarly = reader.stopped();
    report.mStopLine = reader.stopLine();
    report.mStopColumn = reader.stopColumn();
    report.mStopReason = reader.stopReason();
    if (!writer.finish()) {
        report.mOutcome = ConvertReport::Failed;
        // A short write sets no error of its own.
        report.mError = save.hasError() ? save.errorString() : QStringLiteral("the write was cut short");
        save.cancel();
    } else if (!save.commit()) {
        report.mOutcome = ConvertReport::Failed;
        report.mError = save.errorString();
    }
    return report;
}

} // namespace analyze
