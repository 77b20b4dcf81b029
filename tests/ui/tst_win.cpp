#include "support/files.h"
#include "support/windowsupport.h"
#include "ui/win.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

void setLastFile(const QUrl& url)
{
    QSettings settings;
    settings.setValue(LastFileKey, url);
    settings.sync();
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
        QCOMPARE(win.styleSheet(), QString("background-color: rgb(255, 255, 255);"));
        QVERIFY(!win.findChild<QStatusBar*>());

        QStringList menus;
        for (QAction* top : win.menuBar()->actions())
            menus << top->text();
        QCOMPARE(menus, QStringList({"&File", "&Select"}));

        QAction* open = menuAction(win, "&File", "&Open");
        QVERIFY(open);
        QCOMPARE(open->shortcuts(), QKeySequence::keyBindings(QKeySequence::Open));
        QCOMPARE(open->statusTip(), QString("Open a new log file"));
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

    void requestLoadSlotLoads()
    {
        ui::Win win(nullptr);
        const QUrl url = writeLog("dropped.log");
        QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, url)));
        QVERIFY(waitForLastFile(url));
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

        // The dialog runs its own loop; look for it from inside that loop.
        QString caption;
        QStringList filters;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (accept) {
                dialog->selectFile(url.toLocalFile());
                static_cast<QDialog*>(dialog)->accept(); // public in QDialog
            } else {
                dialog->reject();
            }
        });
        poll.start();
        open->trigger();
        QVERIFY(!poll.isActive());
        QCOMPARE(caption, QString("Open Log"));
        QCOMPARE(filters, QStringList({"Log Files (*.txt *.json *.log)"}));

        if (accept)
            QVERIFY(waitForLastFile(url));
        else
            QVERIFY(lastFile().isEmpty());
    }
};

QTEST_MAIN(tst_Win)
#include "tst_win.moc"
