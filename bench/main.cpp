/*
 * Runs one measurement named on the command line and prints it as a single line that the table
 * subcommand can read back. Rows that take a file go through a map from name to function, each
 * filling a Sample; search takes a number of events instead. The exit status is 0 for a printed
 * result, 2 for a wrong command line and 1 for a row that could not run, while rss passes on the
 * status of the program it started.
 */
#include "measure.h"
#include "peers.h"
#include "support/shapes.h"
#include "table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: varnelle-bench ROW FILE       ROW: read decode parse load load-parts rapidjson simdjson "
        "qjson\n"
        "       varnelle-bench search EVENTS\n"
        "       varnelle-bench rss FILE PROGRAM [ARGS...]   peak memory of a child process\n"
        "       varnelle-bench shape NAME MB OUT   writes a hostile shape (%s) of about MB\n"
        "       varnelle-bench table RESULTS\n"
        "Each measurement prints one line: seconds=S bytes=B and extra name=value fields.\n",
        qPrintable(shapes::names().join(' ')));
    return 2;
}

// The fields are separated by spaces and extra comes last, so a row without extra fields ends in a
// blank.
void printSample(const bench::Sample& sample)
{
    std::printf("seconds=%.6f bytes=%lld %s\n", sample.seconds, static_cast<long long>(sample.bytes),
        qPrintable(sample.extra));
}

// Runs a program and reports its own peak resident memory, not ours. A
// program that fails gives its exit status, or 128 plus the signal that
// ended it, and no line.
int childPeak(const QString& file, char** argv)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        // Its output is not ours to print.
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(127);
        // execvp returns only when it failed, so the next line is reached without a new program.
        // _exit leaves without flushing the stdio buffers copied from the parent, and 127 is what
        // shells use for a command that cannot be run.
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 hands back the usage of this one child together with its status.
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    // A child ended by signal 9 gives 137, as a shell would report it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    bench::Sample sample;
    sample.seconds = timer.nsecsElapsed() / 1e9;
    sample.bytes = QFileInfo(file).size();
    // Linux counts ru_maxrss in kilobytes; the field is in bytes.
    sample.extra = QStringLiteral("rss=%1").arg(static_cast<qint64>(usage.ru_maxrss) * 1024);
    printSample(sample);
    return 0;
}

// Writes a hostile shape of about `megabytes` for the shape rows.
int writeShape(const QString& name, const QString& megabytes, const QString& path)
{
    bool ok = false;
    const double mb = megabytes.toDouble(&ok);
    const QByteArray text
        = ok && mb > 0 ? shapes::ofSize(name, static_cast<qint64>(mb * 1048576)) : QByteArray();
    // A size that is no number, a size of zero or less and a shape that yields no text all meet
    // here.
    if (text.isEmpty())
        return usage();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "varnelle-bench: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

} // namespace

// Every measurement is a subcommand so that each sample runs in a process of
// its own; bench.sh drives them and prints the table.
int main(int argc, char* argv[])
{
    // Handled before QCoreApplication exists, so Qt cannot take options out of the arguments meant
    // for the child. argv + 3 is the program and its arguments, already ended by the null pointer
    // that execvp needs.
    if (argc >= 4 && std::string(argv[1]) == "rss")
        return childPeak(QString::fromLocal8Bit(argv[2]), argv + 3);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == "shape")
        return writeShape(args[2], args[3], args[4]);
    if (args.size() != 3)
        return usage();
    const QString row = args[1];
    const QString operand = args[2];
    if (row == "table")
        return bench::printTable(operand) ? 0 : 1;

    bench::Sample sample;
    if (row == "search") {
        bool ok = false;
        const int events = operand.toInt(&ok);
        if (!ok || !bench::searchOnly(events, &sample))
            return usage();
        printSample(sample);
        return 0;
    }
    const std::map<QString, std::function<bool(const QString&, bench::Sample*)>> rows{
        {"read", bench::readFile},
        {"decode", bench::readDecode},
        {"parse", bench::parseOnly},
        {"load", bench::wholeLoad},
        {"load-parts", bench::partsLoad},
        {"rapidjson", bench::rapidJsonSax},
        {"simdjson", bench::simdjsonOnDemand},
        {"qjson", bench::qtJson},
    };
    const auto found = rows.find(row);
    // An unknown row is a wrong command line; a known one that returns false is a failed run.
    if (found == rows.end())
        return usage();
    if (!found->second(operand, &sample)) {
        std::fprintf(stderr, "varnelle-bench: %s on %s did not run\n", qPrintable(row), qPrintable(operand));
        return 1;
    }
    printSample(sample);
    return 0;
}
