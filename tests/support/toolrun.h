#pragma once

// Runs a built command-line tool as a process, for the tests of the tools.

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ToolRun
{
    int status = -1; // the exit code; -1 when the tool did not finish or crashed
    QByteArray out;
    QByteArray err;
};

// Waits up to two minutes for the tool to end.
inline ToolRun runTool(const QString& program, const QStringList& arguments,
    const QString& workingDirectory = QString(),
    const QProcessEnvironment& environment = QProcessEnvironment(QProcessEnvironment::InheritFromParent))
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The whole file, or nothing (with a warning) when it does not open.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot read" << path;
        return QByteArray();
    }
    return file.readAll();
}
