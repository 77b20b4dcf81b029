#include "domain/logloader.h"
#include "support/files.h"
#include "support/windowsupport.h"
#include "ui/csvimportdialog.h"
#include "ui/win.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void setLastFile(const QUrl& url)
{
    QSettings settings;
    settings.setValue(LastFileKey, url);
    settings.sync();
}

// Counts the close events a widget receives.
class CloseWatch : public QObject
{
public:
    int mCloses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++mCloses;
        return false;
    }
};

QLabel* noticeOf(ui::Win& win)
{
    return win.findChild<QLabel*>("notice");
}

// The notice line's text, empty while it is hidden.
QString notice(ui::Win& win)
{
    QLabel* label = noticeOf(win);
    return label && !label->isHidden() ? label->text() : QString();
}

bool waitForNotice(ui::Win& win, const QString& text)
{
    return QTest::qWaitFor([&] { return notice(win) == text; }, 120000);
}

// A duplicate of the descriptor this process holds open on path, or -1. The
// two share one file offset, so the duplicate tells how far the file was
// read even after the original is closed.
int duplicateOpenFile(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(name)) == target)
            return dup(name.toInt());
    }
    return -1;
}

} // namespace

class tst_Win : public QObject
{
    Q_OBJECT

private:
    QUrl writeLog(const QString& name)
    {
        return ::writeFile(mDir.filePath(name),
            "{\"down\":[0,\"Save\",120,40],\"down\":[0,\"Edit\",60,40],"
            "\"down\":[0,\"Save\",121,41]}\n");
    }

    // Many small recordings, some tens of megabytes: a load that takes
    // a while even on a fast machine.
    QUrl writeBigLog(const QString& name)
    {
        QByteArray block;
        for (int r = 0; r < 2000; ++r)
            block += QStringLiteral("{\"down\":[%1,\"K%2\",%3,40],\"down\":[%1,\"K%4\",%5,40]},\n")
                         .arg(r)
                         .arg(r % 13)
                         .arg(10 * (r % 13))
                         .arg((r + 5) % 13)
                         .arg(10 * ((r + 5) % 13))
                         .toUtf8();
        QByteArray text = "[";
        while (text.size() < 32 * 1024 * 1024)
            text += block;
        text += "{}]";
        return ::writeFile(mDir.filePath(name), text);
    }

    QTemporaryDir mDir;
    QTemporaryDir mSettingsDir;

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        QVERIFY(mSettingsDir.isValid());
        QVERIFY(isolateSettings(mSettingsDir.path()));
    }

    void init() { clearSettings(); }

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("pointsLeft");
        QTest::newRow("previous") << ":/prv.png" << true;
        QTest::newRow("next") << ":/nxt.png" << false;
    }

    void icons()
    {
        QFETCH(QString, path);
        QFETCH(bool, pointsLeft);
        const QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(64, 64));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(image.pixel(32, 32), qRgba(0, 0, 0, 255));
        // The tip is on the pointing side; the opposite side is the broad base.
        const int tip = pointsLeft ? 12 : 51;
        const int base = pointsLeft ? 51 : 12;
        QCOMPARE(qAlpha(image.pixel(tip, 32)), 255);
        QCOMPARE(qAlpha(image.pixel(tip, 14)), 0);
        QCOMPARE(qAlpha(image.pixel(base, 14)), 255);
    }

    void iconsAreMirrors()
    {
        const QImage prv(":/prv.png");
        const QImage nxt(":/nxt.png");
        QCOMPARE(prv.mirrored(true, false).convertToFormat(QImage::Format_ARGB32),
            nxt.convertToFormat(QImage::Format_ARGB32));
    }

    void frame()
    {
        ui::Win win(nullptr);
        QCOMPARE(win.windowTitle(), QString("Varnelle"));
        // White behind the views, the platform's look on the menus.
        QVERIFY(win.styleSheet().isEmpty());
        QCOMPARE(win.centralWidget()->styleSheet(), QString("background-color: rgb(255, 255, 255);"));
        for (QMenu* menu : win.findChildren<QMenu*>())
            QVERIFY2(!menu->style()->inherits("QStyleSheetStyle"), qPrintable(menu->title()));
        QVERIFY(!win.menuBar()->style()->inherits("QStyleSheetStyle"));
        QVERIFY(!win.findChild<QStatusBar*>());

        QStringList menus;
        for (QAction* top : win.menuBar()->actions())
            menus << top->text();
        QCOMPARE(menus, QStringList({"&File", "&Select", "&View", "&Help"}));

        QAction* open = menuAction(win, "&File", "&Open");
        QVERIFY(open);
        QCOMPARE(open->shortcuts(), QKeySequence::keyBindings(QKeySequence::Open));
        QCOMPARE(open->statusTip(), QString("Open a new log file"));
        QAction* reload = menuAction(win, "&File", "&Reload");
        QVERIFY(reload);
        QCOMPARE(reload->shortcut(), QKeySequence(Qt::Key_F5));
        QAction* quit = menuAction(win, "&File", "&Quit");
        QVERIFY(quit);
        QCOMPARE(quit->shortcuts(), QKeySequence::keyBindings(QKeySequence::Quit));
        QAction* byRank = menuAction(win, "&Select", "By &Rank");
        QVERIFY(byRank);
        QVERIFY(byRank->shortcuts().isEmpty());
        QCOMPARE(byRank->statusTip(), QString("Select all based on highest rank"));

        QWidget* central = win.centralWidget();
        QVERIFY(central);
        auto* grid = qobject_cast<QGridLayout*>(central->layout());
        QVERIFY(grid);
        QLayoutItem* cell = grid->itemAtPosition(0, 0);
        QVERIFY(cell);
        auto* splitter = qobject_cast<QSplitter*>(cell->widget());
        QVERIFY(splitter);
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
    }

    // Alt and a menu's letter, then an item's letter, picks one item only.
    void mnemonicsAreOnePerItem()
    {
        ui::Win win(nullptr);
        for (QAction* top : win.menuBar()->actions()) {
            QVERIFY(top->menu());
            QMap<QChar, QString> taken;
            for (QAction* item : top->menu()->actions()) {
                const QString text = item->text();
                const int amp = text.indexOf('&');
                if (item->isSeparator() || amp < 0 || amp + 1 >= text.size())
                    continue;
                const QChar letter = text.at(amp + 1).toLower();
                QVERIFY2(!taken.contains(letter),
                    qPrintable(QStringLiteral("%1: %2 and %3").arg(top->text(), taken.value(letter), text)));
                taken.insert(letter, text);
            }
        }
        QVERIFY(menuAction(win, "&Select", "R&outines..."));
    }

    // Reload, By Rank and Routines have nothing to work on until a log is
    // on show.
    void commandsWaitForALog()
    {
        ui::Win win(nullptr);
        const QList<QAction*> actions{menuAction(win, "&File", "&Reload"),
            menuAction(win, "&Select", "By &Rank"), menuAction(win, "&Select", "R&outines..."),
            menuAction(win, "&File", "Export &Picture...")};
        for (QAction* action : actions) {
            QVERIFY(action);
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        }
        QVERIFY(menuAction(win, "&File", "&Open")->isEnabled());
        const QUrl url = writeLog("commands.log");
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, url)));
        QVERIFY(waitForLastFile(url));
        for (QAction* action : actions)
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        // A file that does not open leaves the log on show, and the commands.
        QVERIFY(QMetaObject::invokeMethod(
            &win, "requestLoad", Q_ARG(QUrl, QUrl::fromLocalFile(mDir.filePath("gone.log")))));
        QVERIFY(waitForNotice(win, "Cannot open gone.log: no such file"));
        for (QAction* action : actions)
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }

    // The read's share until the last byte, then the analysis, which may
    // take seconds more on a big log.
    void loadingNotice_data()
    {
        QTest::addColumn<qint64>("read");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing read") << qint64(0) << qint64(1000) << "Reading big.log: 0%";
        QTest::newRow("some read") << qint64(420) << qint64(1000) << "Reading big.log: 42%";
        QTest::newRow("all but the last byte") << qint64(999) << qint64(1000) << "Reading big.log: 99%";
        QTest::newRow("all read") << qint64(1000) << qint64(1000) << "Analysing big.log\u2026";
        QTest::newRow("empty file") << qint64(0) << qint64(0) << "Analysing big.log\u2026";
    }
    void loadingNotice()
    {
        QFETCH(qint64, read);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(ui::Win::loadingNotice("big.log", read, size), text);
    }

    void lastFileValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QUrl>("url");
        const QString path = QStringLiteral("/var/logs/my log.json");
        QTest::newRow("URL") << QVariant(QUrl::fromLocalFile(path)) << QUrl::fromLocalFile(path);
        QTest::newRow("URL as text") << QVariant(QUrl::fromLocalFile(path).toString())
                                     << QUrl::fromLocalFile(path);
        QTest::newRow("plain absolute path") << QVariant(path) << QUrl::fromLocalFile(path);
        QTest::newRow("relative path") << QVariant(QString("logs/my.json")) << QUrl();
        QTest::newRow("empty") << QVariant(QUrl()) << QUrl();
        QTest::newRow("absent") << QVariant() << QUrl();
    }
    void lastFileValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QUrl, url);
        QCOMPARE(ui::Win::lastFileUrl(value), url);
    }

    void rememberedPlainPathIsLoaded()
    {
        const QUrl url = writeLog("plain path.log");
        {
            QSettings settings;
            settings.setValue(LastFileKey, url.toLocalFile());
            settings.sync();
        }
        ui::Win win(nullptr);
        QVERIFY(waitForLastFile(url));
        QVERIFY(notice(win).isEmpty());
    }

    void firstRunLoadsNothing()
    {
        {
            ui::Win win(nullptr);
            QVERIFY(lastFile().isEmpty());
        }
        QVERIFY(lastFile().isEmpty());
    }

    void rememberedFileIsLoadedAndRememberedAgain()
    {
        const QUrl url = writeLog("remembered.log");
        setLastFile(url);
        ui::Win win(nullptr);
        // Cleared before the load has a chance to finish.
        QVERIFY(QSettings().contains(LastFileKey));
        QVERIFY(lastFile().isEmpty());
        QVERIFY(waitForLastFile(url));
    }

    void rememberedFileThatIsGoneLeavesTheKeyEmpty()
    {
        setLastFile(QUrl::fromLocalFile(mDir.filePath("gone.log")));
        {
            ui::Win win(nullptr);
            QVERIFY(lastFile().isEmpty());
        }
        // The window's end joined the worker, which had nothing to show.
        QVERIFY(lastFile().isEmpty());
    }

    void secondLoadFinishedChangesNothing()
    {
        const QUrl url = writeLog("once.log");
        setLastFile(url);
        ui::Win win(nullptr);
        QVERIFY(waitForLastFile(url));

        // A stale second signal finds nothing to take and writes nothing.
        const QUrl marker = QUrl::fromLocalFile(mDir.filePath("marker.log"));
        setLastFile(marker);
        QVERIFY(QMetaObject::invokeMethod(&win, "loadFinished", Qt::QueuedConnection));
        QVERIFY(QMetaObject::invokeMethod(&win, "loadFinished", Qt::QueuedConnection));
        QCoreApplication::sendPostedEvents(&win, QEvent::MetaCall);
        QCOMPARE(lastFile(), marker);
    }

    // The routines of the log on show, found after its load, written as
    // the command line's CSV; a folder that is not there leaves no file.
    // Until they are found there is nothing to export.
    void exportRoutinesWritesTheCsv()
    {
        ui::Win win(nullptr);
        QAction* exportRoutines = menuAction(win, "&File", "Export Routines...");
        QVERIFY(exportRoutines);
        QVERIFY(!exportRoutines->isEnabled());
        QSignalSpy shown(&win, &ui::Win::routinesShown);
        const QUrl url = QUrl::fromLocalFile(VARNELLE_SOURCE_DIR "/examples/editing-session.json");
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, url)));
        QVERIFY(waitForLastFile(url));
        QCOMPARE(exportRoutines->isEnabled(), !win.findingRoutines());
        QVERIFY(shown.count() == 1 || shown.wait(120000));
        QVERIFY(!win.findingRoutines());
        QVERIFY(exportRoutines->isEnabled());
        QCOMPARE(win.routines().mRoutines.size(), size_t(1));
        const QString path = mDir.filePath("routines.csv");
        QString error;
        QVERIFY(win.writeRoutinesCsv(path, &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
            QByteArray("seen,steps,covered,coverage,recordings,median_ms,total_ms,variants,keys\r\n"
                       "3,4,12,27.91,1,4094,12166,1,Shift > Cut > Page Down > Paste\r\n"));
        const QString nowhere = mDir.filePath("no/such/folder/routines.csv");
        QVERIFY(!win.writeRoutinesCsv(nowhere, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(nowhere));
    }

    // A request holds the search for the routines of the log on show; a
    // file that gives no log lets it go on, and its routines come.
    void routinesComeAfterARequestThatFails()
    {
        ui::Win win(nullptr);
        QSignalSpy shown(&win, &ui::Win::routinesShown);
        const QUrl url = QUrl::fromLocalFile(VARNELLE_SOURCE_DIR "/examples/editing-session.json");
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, url)));
        QVERIFY(waitForLastFile(url));
        QVERIFY(QMetaObject::invokeMethod(
            &win, "requestLoad", Q_ARG(QUrl, QUrl::fromLocalFile(mDir.filePath("gone.log")))));
        QVERIFY(waitForNotice(win, "Cannot open gone.log: no such file"));
        QVERIFY(shown.count() == 1 || shown.wait(120000));
        QCOMPARE(win.routines().mRoutines.size(), size_t(1));
        QVERIFY(!win.findingRoutines());
    }

    void requestLoadSlotLoads()
    {
        ui::Win win(nullptr);
        const QUrl url = writeLog("dropped.log");
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, url)));
        QVERIFY(waitForLastFile(url));
    }

    void notices_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        using R = domain::LoadReport;
        QTest::newRow("read whole") << int(R::Loaded) << false << ""
                                    << "";
        QTest::newRow("stopped early")
            << int(R::Loaded) << true << ""
            << "Read up to line 3, column 17 of my log.json; the rest is not a log";
        QTest::newRow("missing") << int(R::CannotOpen) << false << "no such file"
                                 << "Cannot open my log.json: no such file";
        QTest::newRow("fifo") << int(R::CannotOpen) << false << "not a regular file"
                              << "Cannot open my log.json: not a regular file";
        QTest::newRow("out of memory") << int(R::OutOfMemory) << false << ""
                                       << "Not enough memory to show my log.json";
        QTest::newRow("stopped by the user") << int(R::Cancelled) << false << ""
                                             << "";
    }

    void notices()
    {
        QFETCH(int, outcome);
        QFETCH(bool, stopped);
        QFETCH(QString, error);
        QFETCH(QString, text);
        domain::LoadReport report;
        report.mOutcome = domain::LoadReport::Outcome(outcome);
        report.mError = error;
        report.mStoppedEarly = stopped;
        report.mStopLine = 3;
        report.mStopColumn = 17;
        QCOMPARE(ui::Win::noticeFor(QUrl::fromLocalFile("/some/where/my log.json"), report), text);
    }

    // What a load that read its file says beyond where it stopped: one line
    // for each, worst first.
    void loadedNotices_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("nul");
        QTest::addColumn<bool>("unclosed");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<bool>("spent");
        QTest::addColumn<QString>("text");
        const QString stop = "Read up to line 3, column 17 of my log.json; the rest is not a log";
        const QString open
            = "The last recording of my log.json was not closed; its events up to there are shown";
        const QString mixed = "my log.json was read without escapes up to line 7, column 2, and with escapes "
                              "from there";
        const QString spent
            = "The search for routines in my log.json stopped at its time limit; another machine "
              "may find more or fewer";
        QTest::newRow("at a NUL") << true << true << false << false << false
                                  << stop + " (a NUL character: it is not UTF-8 text)";
        QTest::newRow("recording left open") << false << false << true << false << false << open;
        QTest::newRow("stopped inside a recording")
            << true << false << true << false << false << stop + "\n" + open;
        QTest::newRow("escapes began partway") << false << false << false << true << false << mixed;
        QTest::newRow("budget spent") << false << false << false << false << true << spent;
        QTest::newRow("all of it") << true << false << true << true << true
                                   << QStringList{stop, open, mixed, spent}.join('\n');
    }
    void loadedNotices()
    {
        QFETCH(bool, stopped);
        QFETCH(bool, nul);
        QFETCH(bool, unclosed);
        QFETCH(bool, mixed);
        QFETCH(bool, spent);
        QFETCH(QString, text);
        domain::LoadReport report;
        report.mStoppedEarly = stopped;
        report.mStoppedAtNul = nul;
        report.mStopLine = 3;
        report.mStopColumn = 17;
        report.mUnclosed = unclosed;
        report.mMode = mixed ? json::StringMode::Mixed : json::StringMode::Raw;
        report.mEscapesLine = 7;
        report.mEscapesColumn = 2;
        report.mBudgetSpent = spent;
        QCOMPARE(ui::Win::noticeFor(QUrl::fromLocalFile("/some/where/my log.json"), report), text);
    }

    void unopenableDropIsToldAndTheNextLoadClearsIt()
    {
        const QUrl shown = writeLog("shown.log");
        setLastFile(shown);
        ui::Win win(nullptr);
        QVERIFY(waitForLastFile(shown));
        QVERIFY(notice(win).isEmpty());

        const QUrl gone = QUrl::fromLocalFile(mDir.filePath("gone.log"));
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, gone)));
        QVERIFY(waitForNotice(win, "Cannot open gone.log: no such file"));
        // The log on show stays, and so does the remembered file.
        QCOMPARE(lastFile(), shown);
        QVERIFY(QTest::qWaitFor([&] { return win.cursor().shape() == Qt::ArrowCursor; }, 120000));

        const QUrl next = writeLog("next.log");
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, next)));
        QVERIFY(waitForLastFile(next));
        QVERIFY(notice(win).isEmpty());
    }

    // A real log cut off in its second line: the notice names where.
    void cutOffLogIsToldWhereItStopped()
    {
        const QUrl cut = ::writeFile(mDir.filePath("cut.log"),
            "{\"down\":[0,\"Save\",120,40],\"down\":[0,\"Edit\",60,40]}\n"
            "{\"down\":[0,\"Save\",1,1]}} {\"down\":[0,\"Gone\",1,1]}\n");
        ui::Win win(nullptr);
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, cut)));
        QVERIFY(waitForNotice(win, "Read up to line 2, column 24 of cut.log; the rest is not a log"));
        // What came before the stop is shown and remembered.
        QCOMPARE(lastFile(), cut);
    }

    // A CSV log's reading options ride in the remembered URL's query.
    void csvLogIsRememberedWithItsOptions()
    {
        const QUrl file
            = ::writeFile(mDir.filePath("clicks.csv"), "app;control\nMail;Send\nMail;Reply\nMail;Send\n");
        QUrl url = file;
        url.setQuery(QStringLiteral("key=app%2Bcontrol"));
        ui::Win win(nullptr);
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, url)));
        QVERIFY(waitForLastFile(url));
        QVERIFY(notice(win).isEmpty());
    }

    void badCsvIsToldWhereAndWhy()
    {
        const QUrl bad = ::writeFile(mDir.filePath("bad.csv"), "key,x\nA,1\nB,2,extra\n");
        ui::Win win(nullptr);
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, bad)));
        QVERIFY(waitForNotice(win,
            "Read up to line 3, column 5 of bad.csv; the rest is not a log: a row of 3 fields where the "
            "header "
            "has 2"));
    }

    void busyCursorWhileLoading()
    {
        const QUrl url = writeLog("busy.log");
        setLastFile(url);
        ui::Win win(nullptr);
        QCOMPARE(win.cursor().shape(), Qt::BusyCursor);
        QCOMPARE(win.cursor().shape(), Qt::BusyCursor);
        QVERIFY(waitForLastFile(url));
        QVERIFY(QTest::qWaitFor([&] { return win.cursor().shape() == Qt::ArrowCursor; }, 120000));
        QVERIFY(notice(win).isEmpty());
    }

    void reloadLoadsTheFileOnShowAgain()
    {
        const QUrl url = writeLog("reloaded.log");
        setLastFile(url);
        ui::Win win(nullptr);
        QVERIFY(waitForLastFile(url));
        setLastFile(QUrl());
        QAction* reload = menuAction(win, "&File", "&Reload");
        QVERIFY(reload);
        reload->trigger();
        QVERIFY(waitForLastFile(url));
    }

    void quitCloses()
    {
        // Not shown: painting a shown window runs Qt's own pooled threads,
        // which the sanitizer build cannot see into.
        ui::Win win(nullptr);
        CloseWatch watch;
        win.installEventFilter(&watch);
        menuAction(win, "&File", "&Quit")->trigger();
        QCOMPARE(watch.mCloses, 1);
    }

    // However the load goes, closing ends it at once: a FIFO is never
    // opened, a big file stops at its next block.
    void closingDuringALoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo as last file") << "fifo";
        QTest::newRow("big file") << "big";
    }

    void closingDuringALoad()
    {
        QFETCH(QString, kind);
        QUrl url;
        if (kind == "fifo") {
            const QString path = mDir.filePath("pipe.log");
            QFile::remove(path);
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            url = QUrl::fromLocalFile(path);
        } else {
            url = writeBigLog("big.log");
        }
        setLastFile(url);
        auto win = std::make_unique<ui::Win>(nullptr);
        int reading = -1; // the worker's file, while it reads
        qint64 size = 0;
        if (kind == "fifo") {
            QVERIFY(waitForNotice(*win, "Cannot open pipe.log: not a regular file"));
        } else {
            // Past half a second the line shows how far the read has come.
            QVERIFY(QTest::qWaitFor(
                [&] { return notice(*win).startsWith("Reading big.log: ") || !lastFile().isEmpty(); },
                120000));
            if (!lastFile().isEmpty())
                QSKIP("the whole file was read before its progress showed");
            QCOMPARE(win->cursor().shape(), Qt::BusyCursor);
            reading = duplicateOpenFile(url.toLocalFile());
            QVERIFY(reading >= 0);
            size = QFileInfo(url.toLocalFile()).size();
            if (lseek(reading, 0, SEEK_CUR) > size / 2) {
                close(reading);
                QSKIP("half the file was read before its progress showed");
            }
        }
        win.reset();
        QVERIFY(lastFile().isEmpty());
        if (reading >= 0) {
            const qint64 at = lseek(reading, 0, SEEK_CUR);
            close(reading);
            // The worker saw the stop and read no further: closing did not
            // wait for the rest of the file.
            QVERIFY2(at < size, qPrintable(QStringLiteral("read %1 of %2 bytes").arg(at).arg(size)));
        }
    }

    void openDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void openDialog()
    {
        QFETCH(bool, accept);
        const QUrl url = writeLog("chosen.log");
        ui::Win win(nullptr);
        QAction* open = menuAction(win, "&File", "&Open");
        QVERIFY(open);

        // The dialog runs its own loop; it is answered from inside that loop
        // again and again until it is gone: an answer that comes before its
        // loop runs (a busy machine lets events through inside show())
        // hides the dialog but ends no loop, and an accept while it still
        // fills in its folder can leave it open.
        QString caption;
        QStringList filters;
        bool answered = false;
        DialogAnswerer answerer([&] {
            // By its parent: the application's modal stack can miss it.
            auto* dialog = win.findChild<QFileDialog*>();
            if (!dialog || (!dialog->isVisible() && !answered))
                return;
            answered = true;
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (accept) {
                dialog->selectFile(url.toLocalFile());
                static_cast<QDialog*>(dialog)->accept(); // public in QDialog
            } else {
                dialog->reject();
            }
        });
        open->trigger();
        answerer.stop();
        QCOMPARE(caption, QString("Open Log"));
        QCOMPARE(filters, QStringList({"Log Files (*.txt *.json *.log)", "CSV Logs (*.csv *.tsv)"}));

        if (accept)
            QVERIFY(waitForLastFile(url));
        else
            QVERIFY(lastFile().isEmpty());
    }

    // Opening a CSV log asks how to read it, offering what the remembered
    // last file's URL says; the answer is remembered in the same way.
    void openDialogAsksHowToReadACsvLog()
    {
        const QByteArray rows
            = "App;Title;Begin\nMail;Inbox (3);2024-06-05 08:00\nEditor;a.txt;2024-06-05 08:01\n";
        QUrl remembered = ::writeFile(mDir.filePath("before.csv"), rows);
        remembered.setQuery(QStringLiteral("preset=action"));
        setLastFile(remembered);
        const QUrl chosen = ::writeFile(mDir.filePath("chosen.csv"), rows);
        ui::Win win(nullptr);
        QVERIFY(waitForLastFile(remembered));
        QAction* open = menuAction(win, "&File", "&Open");
        QVERIFY(open);

        // Each dialog by its parent, answered until it is gone, as in
        // openDialog.
        int offered = -1;
        DialogAnswerer answerer([&] {
            if (auto* box = win.findChild<QMessageBox*>(); box && box->isVisible()) {
                // The file dialog took the name before it had moved to the
                // file's folder, and said it found no such file: once more.
                box->reject();
            } else if (auto* import = win.findChild<ui::CsvImportDialog*>(); import && import->isVisible()) {
                auto* preset = import->findChild<QComboBox*>("preset");
                if (offered < 0)
                    offered = preset->currentData().toInt();
                preset->setCurrentIndex(preset->findData(int(domain::KeyPreset::ElementAction)));
                import->accept();
            } else if (auto* files = win.findChild<QFileDialog*>(); files && files->isVisible()) {
                files->selectFile(chosen.toLocalFile());
                static_cast<QDialog*>(files)->accept();
            }
        });
        open->trigger();
        answerer.stop();
        QCOMPARE(offered, int(domain::KeyPreset::Action));
        QUrl expected = chosen;
        expected.setQuery(QStringLiteral("preset=element%2Baction"));
        QVERIFY2(waitForLastFile(expected), qPrintable(lastFile().toString()));
        QVERIFY(notice(win).isEmpty());
    }
};

QTEST_MAIN(tst_Win)
#include "tst_win.moc"
