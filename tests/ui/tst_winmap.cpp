// The window's parts for reading a map: the counts line, the selection
// history, Export Picture, the View and Help menus.

#include "model/leaf.h"
#include "model/leaflist.h"
#include "model/logcounts.h"
#include "model/routinesproxy.h"
#include "model/shared.h"
#include "model/viewzoom.h"
#include "support/files.h"
#include "support/windowsupport.h"
#include "ui/findfield.h"
#include "ui/helpwindows.h"
#include "ui/leafview.h"
#include "ui/picture.h"
#include "ui/routineswindow.h"
#include "ui/win.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Ends the whole run when the entry is missing, so callers use the result without a null check.
QAction* action(ui::Win& win, const QString& menu, const QString& text)
{
    QAction* found = menuAction(win, menu, text);
    if (!found)
        qFatal("no %s > %s", qPrintable(menu), qPrintable(text));
    return found;
}

// at is in the view's own coordinates. button is the one that changed and held is the state after
// the event, which is why a release passes NoButton as held and a move passes it as button.
void mouse(
    ui::LeafView* view, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

void click(ui::LeafView* view, const QPointF& at)
{
    mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A band swept in steps, each of which selects anew.
void sweep(ui::LeafView* view, const QPointF& from, const QPointF& to)
{
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The moves land on quarter points, i / 4.0 being 0.25, 0.5, 0.75 and 1, so the last is
    // already at to before the button comes up.
    for (int i = 1; i <= 4; ++i)
        mouse(view, QEvent::MouseMove, from + (to - from) * (i / 4.0), Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QList<int> indicesOf(const ui::Win& win)
{
    QList<int> out;
    const ui::Selection& selection = win.shared().selection();
    for (int i = 0; i < selection.mIndices.count(); ++i)
        out << selection.mIndices[i];
    return out;
}

// The result serves as a mouse position as it stands, so the view must be laid out first, which
// loaded() sees to. An unknown key ends the run, where indexOf answers -1.
QPointF placeOf(const ui::Win& win, const QString& key)
{
    for (auto* node = win.shared().leaves().firstNode(); node; node = node->next) {
        if (node->item->mKey == key)
            return node->item->mLoc;
    }
    qFatal("no key %s", qPrintable(key));
}

int indexOf(const ui::Win& win, const QString& key)
{
    for (auto* node = win.shared().leaves().firstNode(); node; node = node->next) {
        if (node->item->mKey == key)
            return node->item->mIndex;
    }
    return -1;
}

} // namespace

// Each test builds its own window over a small log in a temporary folder. A slot ending in _data
// supplies the rows for the one named without it.
class TestWinMap : public QObject
{
    Q_OBJECT

private:
    // Two recordings: Save, Edit, Save (one pattern of Save) and an up
    // event, then a menu key alone.
    QUrl writeLog()
    {
        // The object repeats its "down" member, so it has to be read member by member and not as a
        // map of unique names. Three downs, an up and a menu make the 5 events that countsLine()
        // expects; Save, Edit and File are its 3 keys.
        return ::writeFile(mDir.filePath("map.json"),
            "[{\"down\":[0,\"Save\",120,40],\"down\":[0,\"Edit\",60,90],\"down\":[0,\"Save\",121,41],"
            "\"up\":[0,\"Save\",121,41]},\n"
            "{\"menu\":[0,\"File\",5,5]}]\n");
    }

    // A window that has loaded the log and laid it out.
    std::unique_ptr<ui::Win> loaded()
    {
        const QUrl url = writeLog();
        {
            QSettings settings;
            // The window is given no file of its own and loads the one stored here, so the entry
            // must be written before the window is built.
            settings.setValue(LastFileKey, url);
            settings.sync();
        }
        auto win = std::make_unique<ui::Win>(nullptr);
        win->resize(900, 600);
        if (!waitForLastFile(url))
            qFatal("the log did not load");
        // grab() renders the view without showing the window, which brings the layout up to date
        // before a test asks for places or sizes.
        viewOf(*win)->grab();
        return win;
    }

    static ui::LeafView* viewOf(ui::Win& win) { return win.findChild<ui::LeafView*>(); }

    QTemporaryDir mDir;
    QTemporaryDir mSettingsDir;

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        QVERIFY(mSettingsDir.isValid());
        // Must come before any window or QSettings is made, so that the tests work on settings in
        // the temporary folder.
        QVERIFY(isolateSettings(mSettingsDir.path()));
    }
    // Qt Test runs this before every test function and data row, so no window starts from the last
    // file of an earlier one.
    void init() { clearSettings(); }

    void countsLine();
    void zoomOnLoad_data();
    void zoomOnLoad();
    void countsLineStrings_data();
    void countsLineStrings();
    void panelLinesAreWhole_data();
    void panelLinesAreWhole();
    void undoAndRedoSelection();
    void exportPicture();
    void exportFormatByName_data();
    void exportFormatByName();
    void viewMenu();
    void helpWindows();
};

void TestWinMap::countsLine()
{
    const std::unique_ptr<ui::Win> win = loaded();
    auto* counts = win->findChild<QLabel*>("counts");
    QVERIFY(counts);
    // isHidden() rather than isVisible(): loaded() does not call show(), and a child of an unshown
    // window is not visible even when nothing has hidden it.
    QVERIFY(!counts->isHidden());
    // The routines the routines window lists, once they are found: one
    // pattern seen once is none.
    if (win->findingRoutines()) {
        QVERIFY2(counts->text().contains(", finding routines, "), qPrintable(counts->text()));
        // Waited for only while the search is under way: a spy misses a signal emitted before it
        // was made, so waiting after the end would run out the two minutes and fail.
        QSignalSpy shown(win.get(), &ui::Win::routinesShown);
        QVERIFY(shown.wait(120000));
    }
    // The read time differs from run to run, so it is matched by a character class; the anchors
    // hold the rest of the line to the exact words.
    const QRegularExpression line("^map\\.json: 2 recordings, 5 events, 3 keys, 1 pattern, 0 routines, "
                                  "strings raw, read in [0-9,.]+ ms$");
    QVERIFY2(line.match(counts->text()).hasMatch(), qPrintable(counts->text()));
    QVERIFY(ui::countsLine(ui::LogCounts()).contains(", 0 patterns, finding routines, "));
}

void TestWinMap::zoomOnLoad_data()
{
    QTest::addColumn<bool>("sameFile");
    QTest::newRow("another file is shown whole") << false;
    QTest::newRow("reload keeps the zoom") << true;
}

void TestWinMap::zoomOnLoad()
{
    QFETCH(bool, sameFile);
    const std::unique_ptr<ui::Win> win = loaded();
    ui::LeafView* view = viewOf(*win);
    // Leaves the fitted zoom first, since from a fitted view a kept zoom could not be told from a
    // reset one.
    view->zoomBy(4);
    QVERIFY(!view->zoom().isFitted());
    const QUrl shown = lastFile();
    const QUrl next = sameFile ? shown
                               : ::writeFile(mDir.filePath("other.json"),
                                   "[{\"down\":[0,\"Open\",900,700],\"down\":[0,\"Close\",950,20]}]\n");
    // In the reload row next is the URL already stored, so the old entry is cleared lest it
    // satisfy the wait below.
    clearSettings();
    QVERIFY(QMetaObject::invokeMethod(win.get(), "requestLoad", Q_ARG(QUrl, next)));
    QVERIFY(waitForLastFile(next));
    QCOMPARE(view->zoom().isFitted(), !sameFile);
}

void TestWinMap::countsLineStrings_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("word");
    QTest::newRow("raw") << int(json::StringMode::Raw) << "strings raw";
    QTest::newRow("escaped") << int(json::StringMode::Escaped) << "strings escaped";
    QTest::newRow("mixed") << int(json::StringMode::Mixed) << "strings mixed";
}

// The way the strings were read, in the words of --summary's strings=.
void TestWinMap::countsLineStrings()
{
    QFETCH(int, mode);
    QFETCH(QString, word);
    ui::LogCounts counts;
    counts.mName = QStringLiteral("a.json");
    counts.mMode = json::StringMode(mode);
    QVERIFY2(ui::countsLine(counts).contains(", " + word + ", "), qPrintable(ui::countsLine(counts)));
}

void TestWinMap::panelLinesAreWhole_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("notice") << "notice";
    QTest::newRow("counts") << "counts";
}

// In the narrow panel both lines wrap to more lines than their size hint
// has room for; the layout must still give them the height they need.
void TestWinMap::panelLinesAreWhole()
{
    QFETCH(QString, label);
    // The text breaks off with the object and the outer array unclosed, which gives the notice
    // line something to say. The long name stretches the counts line, which opens with the file
    // name.
    const QUrl url = ::writeFile(mDir.filePath("a log with a rather long name that wraps.json"),
        "[{\"down\":[0,\"Save\",120,40],\"down\":[0,\"Edit\",60,90],\"down\":[0,\"Save\",121,41]");
    {
        QSettings settings;
        settings.setValue(LastFileKey, url);
        settings.sync();
    }
    ui::Win win(nullptr);
    win.resize(700, 800);
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    QVERIFY(waitForLastFile(url));
    auto* line = win.findChild<QLabel*>(label);
    QVERIFY(line);
    QTRY_VERIFY(!line->isHidden());
    // The height the wrapped text needs, no less (cut off) and no more (the
    // strip takes the rest, so the lines sit together at the panel's foot).
    QTRY_COMPARE(line->height(), line->heightForWidth(line->width()));
    auto* counts = win.findChild<QLabel*>("counts");
    // Both bottoms are in the parent's coordinates, so equality means the counts line ends at the
    // panel's last pixel row.
    QCOMPARE(counts->geometry().bottom(), counts->parentWidget()->rect().bottom());
}

void TestWinMap::undoAndRedoSelection()
{
    const std::unique_ptr<ui::Win> win = loaded();
    ui::LeafView* view = viewOf(*win);
    QAction* undo = action(*win, "&Select", "&Undo Selection");
    QAction* redo = action(*win, "&Select", "Re&do Selection");
    QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QVERIFY(!undo->isEnabled());
    const int save = indexOf(*win, "Save");
    const int edit = indexOf(*win, "Edit");

    click(view, placeOf(*win, "Edit")); // a click
    QCOMPARE(indicesOf(*win), QList<int>{edit});
    // A band that takes in first nothing, then Save: one step.
    const QPointF at = placeOf(*win, "Save");
    // Relative to Save's place the moves reach (-40, 25), (-20, 10), (0, -5) and (20, -20). The
    // first two bands end to the left of Save, the third reaches it and the last takes it in.
    sweep(view, at + QPointF(-60, 40), at + QPointF(20, -20));
    QCOMPARE(indicesOf(*win), QList<int>{save});
    action(*win, "&Select", "By &Rank")->trigger(); // By Rank, the same keys: no step
    action(*win, "&View", "&Find...")->trigger(); // Find and Enter
    // Save and File hold an "e" and Edit only a capital one, so the 3 below needs a match that
    // ignores case.
    QTest::keyClicks(view->findField(), "e");
    QTest::keyClick(view->findField(), Qt::Key_Return);
    QCOMPARE(indicesOf(*win).size(), 3);

    undo->trigger();
    QCOMPARE(indicesOf(*win), QList<int>{save});
    // This is where a step added by By Rank would show: the second undo would then give Save again
    // instead of Edit.
    undo->trigger();
    QCOMPARE(indicesOf(*win), QList<int>{edit});
    undo->trigger();
    QVERIFY(indicesOf(*win).isEmpty());
    QVERIFY(!undo->isEnabled());
    // Two steps forward pass Edit and stop at Save. The Find step still lies ahead, and the next
    // click must drop it.
    redo->trigger();
    redo->trigger();
    QCOMPARE(indicesOf(*win), QList<int>{save});
    // A new selection drops what lay ahead.
    click(view, placeOf(*win, "Edit"));
    QVERIFY(!redo->isEnabled());
    undo->trigger();
    QCOMPARE(indicesOf(*win), QList<int>{save});
}

void TestWinMap::exportPicture()
{
    const std::unique_ptr<ui::Win> win = loaded();
    // Only looked up, not triggered: the test calls exportPicture() with a path, so there is no
    // dialog to answer.
    QVERIFY(menuAction(*win, "&File", "Export &Picture..."));
    ui::LeafView* view = viewOf(*win);
    const QString fitted = mDir.filePath("fitted.png");
    QVERIFY(win->exportPicture(fitted, ui::PictureFormat::Png, false));
    const QImage fittedImage(fitted);
    QCOMPARE(fittedImage.size(), win->findChild<QSplitter*>()->size());

    view->zoomBy(3);
    const ui::ViewZoom zoom = view->zoom();
    const QString shown = mDir.filePath("shown.png");
    QVERIFY(win->exportPicture(shown, ui::PictureFormat::Png, false));
    QVERIFY(QImage(shown) != fittedImage);
    const QString whole = mDir.filePath("whole.png");
    // The last argument asks for the whole log. False followed the zoom above; true must give the
    // fitted picture again, pixel for pixel, while the view itself is still zoomed.
    QVERIFY(win->exportPicture(whole, ui::PictureFormat::Png, true));
    QCOMPARE(QImage(whole), fittedImage);
    QVERIFY(view->zoom() == zoom); // the view stays where the user left it

    const QString svg = mDir.filePath("shown.svg");
    QVERIFY(win->exportPicture(svg, ui::PictureFormat::Svg, true));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("<svg"));
    QVERIFY(text.contains("<path")); // the curves as shapes, not a raster

    // The folder does not exist, so the export must return false and say so in the notice, which
    // names the file without its folder. The reason after the colon is left unchecked.
    QVERIFY(!win->exportPicture(mDir.filePath("no/such/folder/x.png"), ui::PictureFormat::Png, false));
    QVERIFY(win->findChild<QLabel*>("notice")->text().startsWith("Cannot write x.png: "));
}

void TestWinMap::exportFormatByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("format");
    const int png = int(ui::PictureFormat::Png);
    const int svg = int(ui::PictureFormat::Svg);
    // In the first two rows the chosen filter and the expected format differ, so the suffix has to
    // win, in either case of letters. In the last two nothing usable is typed and the filter
    // stands.
    QTest::newRow("svg typed under the PNG filter") << "map.svg" << png << svg;
    QTest::newRow("PNG typed under the SVG filter") << "map.PNG" << svg << png;
    QTest::newRow("another suffix keeps the filter's") << "map.v2" << svg << svg;
    QTest::newRow("a dot in the folder only") << "/tmp/a.svg/map" << png << png;
}

// The name typed in Export Picture's dialog says what it holds.
void TestWinMap::exportFormatByName()
{
    QFETCH(QString, name);
    QFETCH(int, chosen);
    QFETCH(int, format);
    QCOMPARE(int(ui::pictureFormatFor(name, ui::PictureFormat(chosen))), format);
}

void TestWinMap::viewMenu()
{
    const std::unique_ptr<ui::Win> win = loaded();
    ui::LeafView* view = viewOf(*win);
    QVERIFY(view->labelsShown());
    QAction* in = action(*win, "&View", "Zoom &In");
    QAction* out = action(*win, "&View", "Zoom &Out");
    QAction* fit = action(*win, "&View", "&Whole Log");
    QAction* find = action(*win, "&View", "&Find...");
    QVERIFY(in->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Plus)));
    QCOMPARE(out->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QCOMPARE(fit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    QCOMPARE(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    in->trigger();
    in->trigger();
    // Steps multiply: two in give ZoomStep squared, and one out divides that back to a single
    // ZoomStep.
    QCOMPARE(view->zoom().mScale, ui::ZoomStep * ui::ZoomStep);
    out->trigger();
    QCOMPARE(view->zoom().mScale, ui::ZoomStep);
    fit->trigger();
    QVERIFY(view->zoom().isFitted());
    find->trigger();
    QVERIFY(view->findField() && !view->findField()->isHidden());
}

void TestWinMap::helpWindows()
{
    const std::unique_ptr<ui::Win> win = loaded();
    action(*win, "&Help", "How to Read the &Map")->trigger();
    auto* legend = win->findChild<ui::LegendWindow*>("legend");
    QVERIFY(legend && legend->isVisible());
    QCOMPARE(legend->windowTitle(), QString("How to Read the Map"));
    const QImage map = legend->view()->grab().toImage();
    int green = 0;
    int pink = 0;
    int black = 0;
    for (int y = 0; y < map.height(); ++y) {
        for (int x = 0; x < map.width(); ++x) {
            const QRgb c = map.pixel(x, y);
            // Each comparison adds 0 or 1, so the sums count pixels. The three ranges do not
            // overlap, so a pixel counts for one colour at most.
            green += qGreen(c) > 220 && qRed(c) < 40 && qBlue(c) < 40;
            pink += qRed(c) > 240 && qGreen(c) > 190 && qGreen(c) < 215 && qBlue(c) > 190 && qBlue(c) < 215;
            black += qGray(c) < 30;
        }
    }
    // A floor of 100 pixels shows that the colour is drawn without tying the test to exact sizes
    // or fonts.
    QVERIFY(green > 100); // the focus and its arrowheads
    QVERIFY(pink > 100); // the menu keys
    QVERIFY(black > 100); // outlines, the curve on show, the names
    QVERIFY(legend->view()->labels().size() >= 5);
    // Keys a CSV log gives no position are placed on a grid: the legend says so.
    bool tellsGrid = false;
    for (const QLabel* label : legend->findChildren<QLabel*>())
        tellsGrid = tellsGrid || label->text().contains(QLatin1String("<b>grid</b>"));
    QVERIFY(tellsGrid);

    action(*win, "&Help", "&Keys")->trigger();
    action(*win, "&Help", "&About Varnelle")->trigger();
    QStringList texts;
    // Searching from the main window works because both help windows are among its descendants.
    // The texts are joined so that their order does not matter.
    for (QLabel* label : win->findChildren<QLabel*>("text"))
        texts << label->text();
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.join(' ').contains("Ctrl+F"));
    QVERIFY(texts.join(' ').contains(QString::fromLatin1(qVersion())));
    QVERIFY(texts.join(' ').contains("Licence"));
    QCOMPARE(win->windowTitle(), QString("Varnelle"));
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestWinMap)
#include "tst_winmap.moc"
