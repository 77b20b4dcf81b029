#include "measure.h"
#include "peers.h"
#include "table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
        "usage: varnelle-bench ROW FILE       ROW: read decode parse load rapidjson simdjson qjson\n"
        "       varnelle-bench search EVENTS\n"
        "       varnelle-bench rss FILE PROGRAM [ARGS...]   peak memory of a child process\n"
        "       varnelle-bench table RESULTS\n"
        "Each measurement prints one line: seconds=S bytes=B and extra name=value fields.\n");
    return 2;
}

void printSample(const bench::Sample& sample)
{
    std::printf("seconds=%.6f bytes=%lld %s\n", sample.seconds, static_cast<long long>(sample.bytes),
        qPrintable(sample.extra));
}

// Runs a program and reports its own peak resident memory, not ours.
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
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    bench::Sample sample;
    sample.seconds = timer.nsecsElapsed() / 1e9;
    sample.bytes = QFileInfo(file).size();
    sample.extra = QStringLiteral("rss=%1").arg(static_cast<qint64>(usage.ru_maxrss) * 1024);
    printSample(sample);
    return 0;
}

} // namespace

// Every measurement is a subcommand so that each sample runs in a process of
// its own; bench.sh drives them and prints the table.
int main(int argc, char* argv[])
{
    if (argc >= 4 && std::string(argv[1]) == "rss")
        return childPeak(QString::fromLocal8Bit(argv[2]), argv + 3);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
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
        {"rapidjson", bench::rapidJsonSax},
        {"simdjson", bench::simdjsonOnDemand},
        {"qjson", bench::qtJson},
    };
    const auto found = rows.find(row);
    if (found == rows.end())
        return usage();
    if (!found->second(operand, &sample)) {
        std::fprintf(stderr, "varnelle-bench: %s on %s did not run\n", qPrintable(row), qPrintable(operand));
        return 1;
    }
    printSample(sample);
    return 0;
}
