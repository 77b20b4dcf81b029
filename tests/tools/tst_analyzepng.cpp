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

namespace {

const QString Example = QStringLiteral(VARNELLE_SOURCE_DIR "/examples/editing-session.json");
const QRgb FocusGreen = qRgb(0, 255, 0);

// Runs varnelle-analyze with HOME and the XDG folders in home, so that any
// settings it touched would show up there.
ToolRun analyze(const QStringList& arguments, const QString& home)
{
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
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    return files;
}

} // namespace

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
        QTest::newRow("default") << QStringList() << QSize(900, 600);
        QTest::newRow("wide") << QStringList({"--size", "640x360"}) << QSize(640, 360);
        QTest::newRow("one pixel") << QStringList({"--size", "1x1"}) << QSize(1, 1);
        QTest::newRow("equals sign") << QStringList({"--size=300x700"}) << QSize(300, 700);
    }

    void writesThePictureAtItsSize()
    {
        QFETCH(QStringList, sizeArguments);
        QFETCH(QSize, size);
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
        const auto draw = [&](const QStringList& extra, const QString& name) {
            const QString path = out(name);
            if (analyze(QStringList({Example, "--png", path}) + extra, mHome).status != 0)
                return QImage();
            return QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
        };
        const QImage plain = draw({}, "thin-plain.png");
        const QImage one = draw({"--min-seen", "1"}, "thin-1.png");
        const QImage many = draw({"--min-seen", "1000"}, "thin-1000.png");
        QVERIFY(!plain.isNull() && !many.isNull());
        QCOMPARE(one, plain);
        QVERIFY(many != plain);
        // Only curves go: nothing is drawn that the full picture lacks.
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (many.pixel(x, y) != plain.pixel(x, y))
                    QVERIFY2(many.pixel(x, y) == qRgb(255, 255, 255)
                            || qGray(many.pixel(x, y)) > qGray(plain.pixel(x, y)),
                        qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // The keys' names are drawn with --labels only, beside the discs.
    void labelsWriteTheNames()
    {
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
        int darker = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (named.pixel(x, y) == plain.pixel(x, y))
                    continue;
                ++changed;
                darker += qGray(named.pixel(x, y)) < 100 && qGray(plain.pixel(x, y)) > 200;
                QVERIFY2(x > 250, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
        QVERIFY(changed > 0);
        QVERIFY(darker > 100);
    }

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
        QTest::newRow("beyond the limit") << QStringList({"--size", "8193x10"});
        QTest::newRow("size without png") << QStringList({"--size", "10x10", "--nopng"});
        QTest::newRow("by-rank without png") << QStringList({"--by-rank", "--nopng"});
        QTest::newRow("labels without png") << QStringList({"--labels", "--nopng"});
        QTest::newRow("png and text") << QStringList({"--text"});
        QTest::newRow("png without a name") << QStringList({"--nopng", "--png"});
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        const QString path = out("bad.png");
        QFile::remove(path);
        QStringList all{Example};
        if (!arguments.removeAll("--nopng") && !arguments.contains("--png"))
            all << "--png" << path;
        all += arguments;
        const ToolRun run = analyze(all, mHome);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("Usage:"), run.err.constData());
        QVERIFY(!QFileInfo::exists(path));
    }

    void largestSizeIsAccepted()
    {
        const QString path = out("tall.png");
        QCOMPARE(analyze({Example, "--png", path, "--size", "20x8192"}, mHome).status, 0);
        QImage image;
        QVERIFY(image.load(path, "PNG"));
        QCOMPARE(image.size(), QSize(20, 8192));
    }

    void logThatDoesNotOpenWritesNoPicture()
    {
        const QString path = out("missing.png");
        const ToolRun run = analyze({mDir.filePath("no-such.json"), "--png", path}, mHome);
        QCOMPARE(run.status, 1);
        QVERIFY(!QFileInfo::exists(path));
    }

    void pictureThatCannotBeWrittenIsAFailure()
    {
        const ToolRun run = analyze({Example, "--png", mDir.filePath("no-such-folder/out.png")}, mHome);
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.contains("varnelle-analyze: cannot write"), run.err.constData());
    }

    // The viewer's remembered file must not be read or written by the tool.
    void touchesNoSettings()
    {
        const QString home = mDir.filePath("clean-home");
        QVERIFY(QDir().mkpath(home));
        QCOMPARE(analyze({Example, "--png", out("settings.png"), "--by-rank"}, home).status, 0);
        const QStringList files = filesBelow(home);
        for (const QString& file : files)
            QVERIFY2(!file.contains("Morrowfen") && !file.contains("Varnelle") && !file.endsWith(".conf")
                    && !file.endsWith(".ini"),
                qPrintable(file));
    }
};

QTEST_GUILESS_MAIN(TestAnalyzePng)
#include "tst_analyzepng.moc"
