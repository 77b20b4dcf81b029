/*
 * Runs the analyzer as a child process on the example log and judges it from outside: exit status,
 * standard error, the PNG it writes and the files it leaves behind. The tests share one temporary
 * folder, which initTestCase checks and gives a home folder before anything else runs. Pictures
 * are loaded back and compared by size or pixel by pixel. The statuses expected are 0 for a
 * picture, 1 for a log that does not open, 2 for bad arguments and 3 for a picture that cannot be
 * written. Tests that need more than analyze() offers, such as a file size limit, set up the child
 * themselves.
 */
#include "support/pixels.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// VARNELLE_SOURCE_DIR is a string literal, so the path is joined at compile time.
const QString Example = QStringLiteral(VARNELLE_SOURCE_DIR "/examples/editing-session.json");
const QRgb FocusGreen = qRgb(0, 255, 0);

// Runs varnelle-analyze with HOME and the XDG folders in home, so that any
// settings it touched would show up there.
ToolRun analyze(const QStringList& arguments, const QString& home)
{
    // Starts from the inherited environment so that PATH and the like stay, then overrides what
    // decides where settings, data and cache go.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    // The tool chooses the offscreen platform itself.
    env.remove("QT_QPA_PLATFORM");
    return runTool(VARNELLE_ANALYZE, arguments, QString(), env);
}

// Files anywhere below dir, by path relative to it.
QStringList filesBelow(const QString& dir)
{
    QStringList files;
    // Hidden is asked for so that a temporary file with a leading dot shows up too. Device nodes
    // do not, as that would take QDir::System, so a test that uses one has to look at it
    // separately.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    return files;
}

} // namespace

// QTest calls initTestCase first, and a slot ending in _data supplies the rows for the slot of the
// same name without the ending. A failed QVERIFY or QCOMPARE returns from the slot, so later lines
// may count on what was checked before them.
class TestAnalyzePng : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    QString mHome;

    QString out(const QString& name) const { return mDir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mHome = mDir.filePath("home");
        QVERIFY(QDir().mkpath(mHome));
    }

    void writesThePictureAtItsSize_data()
    {
        QTest::addColumn<QStringList>("sizeArguments");
        QTest::addColumn<QSize>("size");
        // Without --size the picture is 900 by 600; pictureReplacesAnOldOneWhole counts on the
        // same default.
        QTest::newRow("default") << QStringList() << QSize(900, 600);
        QTest::newRow("wide") << QStringList({"--size", "640x360"}) << QSize(640, 360);
        QTest::newRow("one pixel") << QStringList({"--size", "1x1"}) << QSize(1, 1);
        // Gives option and value as one argument, where the rows above give two.
        QTest::newRow("equals sign") << QStringList({"--size=300x700"}) << QSize(300, 700);
    }

    void writesThePictureAtItsSize()
    {
        QFETCH(QStringList, sizeArguments);
        QFETCH(QSize, size);
        // The row's name becomes the file name, as in "one pixel.png", so a picture from one row
        // cannot pass for that of another.
        const QString path = out(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
        const ToolRun run = analyze(QStringList({Example, "--png", path}) + sizeArguments, mHome);
        QCOMPARE(run.status, 0);
        QImage image;
        QVERIFY(image.load(path, "PNG"));
        QCOMPARE(image.size(), size);
    }

    void byRankGivesAFocusDisc_data()
    {
        QTest::addColumn<bool>("byRank");
        QTest::newRow("as loaded") << false;
        QTest::newRow("by rank") << true;
    }

    void byRankGivesAFocusDisc()
    {
        QFETCH(bool, byRank);
        // The bool is written as a number, which gives rank-0.png and rank-1.png.
        const QString path = out(QStringLiteral("rank-%1.png").arg(byRank));
        QStringList arguments({Example, "--png", path});
        if (byRank)
            arguments << "--by-rank";
        QCOMPARE(analyze(arguments, mHome).status, 0);
        QImage image;
        QVERIFY(image.load(path, "PNG"));
        const int green = countPixels(image, FocusGreen);
        if (!byRank) {
            // Nothing selected: no focus disc and no arrowheads.
            QCOMPARE(green, 0);
            return;
        }
        // A disc of radius 8 has some 200 pixels; the arrowheads add a few.
        QVERIFY2(green > 100, qPrintable(QString::number(green)));
        // The curves of the pattern on show are black.
        QVERIFY(countPixels(image, qRgb(0, 0, 0)) > 0);
    }

    // Thinning leaves the grey curves of rare routines out; at 1 nothing.
    void minSeenThinsTheGreyCurves()
    {
        // A failed run gives a null image, which the checks below turn into a failure. The
        // conversion puts the pictures into one format without alpha, so that comparing them
        // compares colours alone.
        const auto draw = [&](const QStringList& extra, const QString& name) {
            const QString path = out(name);
            if (analyze(QStringList({Example, "--png", path}) + extra, mHome).status != 0)
                return QImage();
            return QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
        };
        const QImage plain = draw({}, "thin-plain.png");
        const QImage one = draw({"--min-seen", "1"}, "thin-1.png");
        const QImage many = draw({"--min-seen", "1000"}, "thin-1000.png");
        // The picture called one needs no check here: a null image would not equal plain, which is
        // known to be good by then.
        QVERIFY(!plain.isNull() && !many.isNull());
        QCOMPARE(one, plain);
        QVERIFY(many != plain);
        // Only curves go: nothing is drawn that the full picture lacks.
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                // A pixel that differs may only have become white or lighter. Grey 160 turning
                // into 220 passes, as a curve has gone from there; 220 turning into 160 fails, as
                // something was drawn that the full picture does not have.
                if (many.pixel(x, y) != plain.pixel(x, y))
                    QVERIFY2(many.pixel(x, y) == qRgb(255, 255, 255)
                            || qGray(many.pixel(x, y)) > qGray(plain.pixel(x, y)),
                        qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // The README's picture is what the tool draws for the example; a change
    // to the drawing shows here until the picture is drawn again.
    void readmePictureIsWhatTheToolDraws()
    {
        // No --size is given, so the committed picture has to have the default size as well.
        const QString path = out("readme.png");
        QCOMPARE(analyze({Example, "--png", path, "--by-rank"}, mHome).status, 0);
        QImage drawn;
        QVERIFY(drawn.load(path, "PNG"));
        QImage committed;
        QVERIFY(committed.load(QStringLiteral(VARNELLE_SOURCE_DIR "/docs/varnelle.png"), "PNG"));
        drawn = drawn.convertToFormat(QImage::Format_RGB32);
        committed = committed.convertToFormat(QImage::Format_RGB32);
        // Sizes are compared before pixels, because the loops take their bounds from one picture
        // and read both.
        QCOMPARE(committed.size(), drawn.size());
        // Counts the differences instead of stopping at the first, so that the message tells a
        // small shift from a new drawing. Each unequal pair adds 1.
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != committed.pixel(x, y);
        }
        QVERIFY2(differing == 0,
            qPrintable(QStringLiteral("%1 pixels differ; draw it again with build/varnelle-analyze "
                                      "examples/editing-session.json --png docs/varnelle.png --by-rank")
                           .arg(differing)));
    }

    // The keys' names are drawn with --labels only, beside the discs.
    void labelsWriteTheNames()
    {
        // Both pictures are drawn with --by-rank, so --labels is the only option in which they
        // differ.
        const auto draw = [&](const QStringList& extra, const QString& name) {
            const QString path = out(name);
            if (analyze(QStringList({Example, "--png", path, "--by-rank"}) + extra, mHome).status != 0)
                return QImage();
            return QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
        };
        const QImage plain = draw({}, "labels-plain.png");
        const QImage named = draw({"--labels"}, "labels-named.png");
        QVERIFY(!plain.isNull() && !named.isNull());
        QCOMPARE(plain.size(), named.size());
        // The left panel is the same; the drawing gains dark text pixels.
        int changed = 0;
        // Counts pixels that went from light, above 200, to dark, below 100, as the core of a
        // letter does. A blended edge, say from 230 to 150, raises only the other counter.
        int darker = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (named.pixel(x, y) == plain.pixel(x, y))
                    continue;
                ++changed;
                darker += qGray(named.pixel(x, y)) < 100 && qGray(plain.pixel(x, y)) > 200;
                // A change in columns 0 to 250, where the left panel lies, is a failure.
                QVERIFY2(x > 250, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
        QVERIFY(changed > 0);
        QVERIFY(darker > 100);
    }

    // The word --nopng is a marker for badArguments() and not passed to the tool: it is taken out
    // there and keeps the usual --png and its path from being added.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("zero width") << QStringList({"--size", "0x10"});
        QTest::newRow("no height") << QStringList({"--size", "10x"});
        QTest::newRow("no width") << QStringList({"--size", "x10"});
        QTest::newRow("three parts") << QStringList({"--size", "10x10x10"});
        QTest::newRow("negative") << QStringList({"--size", "-5x10"});
        QTest::newRow("capital X") << QStringList({"--size", "10X10"});
        QTest::newRow("spaces") << QStringList({"--size", " 10x10"});
        QTest::newRow("words") << QStringList({"--size", "large"});
        QTest::newRow("empty") << QStringList({"--size", ""});
        QTest::newRow("too wide") << QStringList({"--size", "100000x10"});
        // One past the largest side; largestSizeIsAccepted holds the other edge, 16384.
        QTest::newRow("beyond the limit") << QStringList({"--size", "16385x10"});
        QTest::newRow("beyond the limit in height") << QStringList({"--size", "10x16385"});
        QTest::newRow("size without png") << QStringList({"--size", "10x10", "--nopng"});
        QTest::newRow("by-rank without png") << QStringList({"--by-rank", "--nopng"});
        QTest::newRow("labels without png") << QStringList({"--labels", "--nopng"});
        // The test adds --png itself, so the tool gets both options.
        QTest::newRow("png and text") << QStringList({"--text"});
        // Once the marker is gone, --png is the last argument and has no value.
        QTest::newRow("png without a name") << QStringList({"--nopng", "--png"});
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        const QString path = out("bad.png");
        // The rows share this path, so a picture left by an earlier row would trip the last check.
        QFile::remove(path);
        QStringList all{Example};
        // removeAll() has to come first, as it both strips the marker and tells by its count
        // whether it was there. So --size 0x10 is run as the example, --png, the path, --size,
        // 0x10, while --by-rank with the marker is run as the example and --by-rank alone.
        if (!arguments.removeAll("--nopng") && !arguments.contains("--png"))
            all << "--png" << path;
        all += arguments;
        const ToolRun run = analyze(all, mHome);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.endsWith("\nTry 'varnelle-analyze --help'.\n"), run.err.constData());
        // Two line ends mean one line for the complaint and one for the hint.
        QCOMPARE(run.err.count('\n'), 2);
        QVERIFY(!QFileInfo::exists(path));
    }

    void largestSizeIsAccepted()
    {
        const QString path = out("tall.png");
        // The other side is kept at 20, so the picture has 20 * 16384 = 327680 pixels and not the
        // square of the limit.
        QCOMPARE(analyze({Example, "--png", path, "--size", "20x16384"}, mHome).status, 0);
        QImage image;
        QVERIFY(image.load(path, "PNG"));
        QCOMPARE(image.size(), QSize(20, 16384));
    }

    void logThatDoesNotOpenWritesNoPicture()
    {
        const QString path = out("missing.png");
        const ToolRun run = analyze({mDir.filePath("no-such.json"), "--png", path}, mHome);
        // A log that cannot be read is told apart from a wrong command line, which gives 2.
        QCOMPARE(run.status, 1);
        QVERIFY(!QFileInfo::exists(path));
    }

    // A picture that cannot be written whole exits 3 with one line, and
    // leaves the target's folder as it was: no half picture, no file aside.
    void pictureThatCannotBeWrittenIsAFailure_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("fileSizeLimit"); // bytes; 0 for none
        // The rows only name paths; the test makes the folders anew for each row and has to use
        // the same folder name.
        const QString dir = mDir.filePath("unwritten");
        QTest::newRow("folder that does not exist") << dir + "/no-such-folder/out.png" << qint64(0);
        QTest::newRow("a folder") << dir + "/folder" << qint64(0);
        QTest::newRow("full device") << dir + "/full" << qint64(0);
        QTest::newRow("folder without write permission") << dir + "/locked/out.png" << qint64(0);
        // The limit must lie below the size of the finished PNG, or the write would succeed.
        QTest::newRow("disk full halfway over an old picture") << dir + "/old.png" << qint64(4096);
    }
    void pictureThatCannotBeWrittenIsAFailure()
    {
        QFETCH(QString, target);
        QFETCH(qint64, fileSizeLimit);
        const QString dir = mDir.filePath("unwritten");
        // Gives each row a fresh tree. On the first row there is nothing to remove, which counts
        // as success too.
        QVERIFY(QDir(dir).removeRecursively());
        QVERIFY(QDir().mkpath(dir + "/folder"));
        QVERIFY(QDir().mkpath(dir + "/locked"));
        // Read and execute permission let the folder be listed and entered, but no file can be
        // made in it.
        QVERIFY(QFile::setPermissions(dir + "/locked", QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray old = "an older picture";
        {
            // The inner block closes the file, so the old picture is written out before the tool
            // runs.
            QFile file(dir + "/old.png");
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        }
        // Making a device node takes privileges; without them the row uses the system's device.
        // That path ends in /full as well, so the check after the run covers both cases.
        if (target.endsWith("/full")) {
            // A node of our own where we may make one, so that a tool that
            // put a file in place of a device would not replace the system's.
            if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
                target = QStringLiteral("/dev/full");
            if (!QFileInfo(target).exists())
                QSKIP("needs /dev/full");
        }
        if (target.contains("/locked/") && ::geteuid() == 0)
            QSKIP("permissions do not bind root");
        // Taken once the setup is complete, so that a later difference is the tool's doing.
        const QStringList before = filesBelow(dir);

        // QProcess is used directly here, because the size limit has to be set inside the child
        // before the program starts.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome);
        env.insert("XDG_CONFIG_HOME", mHome + "/config");
        process.setProcessEnvironment(env);
        if (fileSizeLimit > 0) {
            // Runs in the child between fork and exec, so the limit binds the tool and not this
            // test. An ignored signal stays ignored across exec; with its default action SIGXFSZ
            // would kill the tool before the write could return an error.
            process.setChildProcessModifier([fileSizeLimit] {
                // A write past the limit then fails as on a full disk.
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process.start(VARNELLE_ANALYZE, {Example, "--png", target});
        QVERIFY(process.waitForFinished(120000));
        // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 3);
        QVERIFY2(err.startsWith("varnelle-analyze: cannot write "), err.constData());
        QVERIFY2(err.count('\n') == 1 && err.endsWith('\n'), err.constData());
        QCOMPARE(filesBelow(dir), before);
        // The listing compares names only, so the old picture's content is checked on its own.
        QCOMPARE(readFile(dir + "/old.png"), old);
        // The system's device lies outside the listed folder, so whether a regular file took its
        // place is asked here.
        if (target.endsWith("/full")) {
            QVERIFY(!QFileInfo(target).isFile());
        }
        // Write permission goes back on, so that the folder is an ordinary one again for whatever
        // clears the tree.
        QFile::setPermissions(dir + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Qt's warnings about the runtime folder are not the tool's to say.
    void saysNothingOfItsLibraries()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome);
        env.insert("XDG_CONFIG_HOME", mHome + "/config");
        // Without this variable Qt picks a runtime folder itself and may warn about it on standard
        // error, which is the text that must not get through.
        env.remove("XDG_RUNTIME_DIR");
        env.remove("QT_QPA_PLATFORM");
        const ToolRun run = runTool(VARNELLE_ANALYZE, {Example, "--png", out("quiet.png")}, QString(), env);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
    }

    void pictureReplacesAnOldOneWhole()
    {
        const QString path = out("replaced.png");
        {
            QFile file(path);
            // The old content is no PNG, so the picture loads below only if the new one took its
            // place.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("an older picture") > 0);
        }
        QCOMPARE(analyze({Example, "--png", path}, mHome).status, 0);
        QImage image;
        QVERIFY(image.load(path, "PNG"));
        QCOMPARE(image.size(), QSize(900, 600));
    }

    // The viewer's remembered file must not be read or written by the tool.
    void touchesNoSettings()
    {
        // A home of its own, since the shared one may hold files from earlier runs.
        const QString home = mDir.filePath("clean-home");
        QVERIFY(QDir().mkpath(home));
        QCOMPARE(analyze({Example, "--png", out("settings.png"), "--by-rank"}, home).status, 0);
        const QStringList files = filesBelow(home);
        // Other files may turn up, such as a library's cache; only names that look like settings
        // fail. The names are relative paths, so a folder called Varnelle is caught as well as a
        // file.
        for (const QString& file : files)
            QVERIFY2(!file.contains("Morrowfen") && !file.contains("Varnelle") && !file.endsWith(".conf")
                    && !file.endsWith(".ini"),
                qPrintable(file));
    }
};

// Runs the tests under a QCoreApplication, so the test program itself needs no display; QImage
// works without a GUI application.
QTEST_GUILESS_MAIN(TestAnalyzePng)
#include "tst_analyzepng.moc"
