// The leaf view as a map: zoom and pan, the one hit test, the room a pan
// gives to curves past the edges, key names and the find field.

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "model/leaf.h"
#include "model/leaflist.h"
#include "model/rankselection.h"
#include "model/shared.h"
#include "model/viewzoom.h"
#include "ui/findfield.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/picture.h"
#include "ui/viewassembly.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <limits>
#include <memory>
#include <vector>

namespace {

// A 500 by 400 view: a normalised x of 0.25 lands on 136, 0.75 on 364, a
// normalised y of 0.5 on 208.5.
struct Scene
{
    Scene()
    {
        // The metrics have to be in place before the view first paints with this look.
        look.init(QFontMetrics(QApplication::font()));
        view.resize(500, 400);
        // Pictures compared after a zoom must be full paints, however slow a
        // loaded machine or a sanitizer build makes them.
        view.setPreviewAfter(std::numeric_limits<qint64>::max());
        // Passes selection changes in the shared state on to the view, so that it can follow them.
        QObject::connect(&shared, &ui::Shared::onSelectionChanged, &view, &ui::LeafView::selectionChanged);
    }

    // Makes a branch that the scene owns. The returned pointer stays valid as the vector grows,
    // because only the owning pointers move.
    domain::Branch* branch(const QString& key, const std::vector<std::vector<int>>& patterns = {},
        int count = 0, int gesture = domain::GestureDown)
    {
        auto b = std::make_unique<domain::Branch>();
        b->mKey = key;
        b->mGesture = gesture;
        // A pattern lists leaf indexes and comes back to its start: {4, 7, 4} goes from leaf 4 to
        // leaf 7 and back. All patterns of a branch get the same count.
        for (const auto& steps : patterns)
            b->addPattern(domain::StepSpan(steps.data(), static_cast<int>(steps.size())), count);
        branches.push_back(std::move(b));
        return branches.back().get();
    }

    ui::Leaf* leaf(int index, const QPointF& norm, const domain::Branch* b)
    {
        ui::Leaf scratch;
        scratch.setBranch(b);
        scratch.mIndex = index;
        // The position is set on the leaf that add returns, not on the scratch one, as that is the
        // leaf the view draws. Its place in pixels, mLoc, is read by the tests after a paint.
        ui::Leaf* added = shared.leaves().add(scratch);
        added->mNorm = norm;
        return added;
    }

    QImage render()
    {
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // DrawChildren without DrawWindowBackground leaves the white fill as the ground, so
        // pictures don't depend on the desktop's palette.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // Here button is the one that changed and held is what is down afterwards, so a release
        // passes the button with nothing held and a move passes no button.
        QMouseEvent event(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    void click(const QPointF& at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    void drag(const QPointF& from, const QPointF& to, Qt::MouseButton button)
    {
        mouse(QEvent::MouseButtonPress, from, button, button);
        // A single move covers the whole way; no steps in between are sent.
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }

    void wheel(const QPointF& at, int notches)
    {
        // Qt reports 120 per wheel notch. Positive notches zoom in, negative ones out.
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    }

    QString toolTipAt(const QPoint& at)
    {
        QHelpEvent help(QEvent::ToolTip, at, view.mapToGlobal(at));
        QCoreApplication::sendEvent(&view, &help);
        // Both checks count: a tip left from an earlier call may still be visible when this
        // request was ignored.
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    ui::Look look;
    ui::Shared shared;
    std::vector<std::unique_ptr<domain::Branch>> branches;
    // Declared last and so destroyed first, because it holds pointers to the look and the shared
    // state.
    ui::LeafView view{&look, &shared};
};

// Counts pixels with a grey value under 200 on a white ground. The area's edges are included and
// must lie inside the image.
int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 200)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestMapView : public QObject
{
    Q_OBJECT

private slots:
    // Sends standard paths to test locations, so that a run does not touch the user's own
    // settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void wheelZoomsAtTheCursor();
    void zoomBackIsTheFittedPicture();
    void panWithMiddleOrSpace_data();
    void panWithMiddleOrSpace();
    void fittedViewWithoutOverhangDoesNotPan();
    void curvesPastTheEdgeCanBeBroughtIntoSight();
    void clickAndToolTipAgreeOnTheTopDisc_data();
    void clickAndToolTipAgreeOnTheTopDisc();
    void bandSelectsAtEveryZoom();
    void labelsByRankWithoutCollisions();
    void moreLabelsAsYouZoomIn();
    void findMarksSelectsAndCloses();
    void slowPaintsPreviewUntilTheViewRests();
    void picture();
};

void TestMapView::wheelZoomsAtTheCursor()
{
    Scene s;
    ui::Leaf* left = s.leaf(1, QPointF(0.25, 0.5), s.branch("Left"));
    ui::Leaf* right = s.leaf(2, QPointF(0.75, 0.5), s.branch("Right"));
    s.render();
    // The cursor is right on the left leaf, which must therefore stay put. The right one was 364 -
    // 136 = 228 pixels away and moves off to 228 times the zoom step.
    s.wheel(QPointF(136, 208.5), 1);
    s.render();
    QCOMPARE(s.view.zoom().mScale, ui::ZoomStep);
    QCOMPARE(left->mLoc, QPointF(136, 208.5));
    QCOMPARE(right->mLoc, QPointF(136 + 228 * ui::ZoomStep, 208.5));

    // The disc is where it is drawn for a click and a tooltip.
    s.click(right->mLoc);
    QCOMPARE(s.shared.selection().mFocus, 2);
    // A tooltip can only be checked on a window that is really shown, unlike the renders and
    // clicks above.
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    QVERIFY(s.toolTipAt(right->mLoc.toPoint()).startsWith("<qt>Right<br>"));
    QVERIFY(s.toolTipAt(QPoint(364, 208)).isEmpty()); // where it was before the zoom
}

void TestMapView::zoomBackIsTheFittedPicture()
{
    Scene s;
    // The pattern puts curves into the picture, so the comparison covers more than discs.
    const domain::Branch* four = s.branch("four", {{4, 7, 4}}, 2);
    s.leaf(4, QPointF(0.25, 0.5), four);
    s.leaf(7, QPointF(0.75, 0.4), s.branch("seven"));
    const QImage fitted = s.render();
    s.wheel(QPointF(300, 100), 3);
    QVERIFY(s.render() != fitted);
    // Zooms out at another point than it zoomed in at. Simply undoing the scale would leave the
    // drawing shifted, yet the view must settle on the fitted picture pixel by pixel.
    s.wheel(QPointF(50, 300), -3);
    QVERIFY(s.view.zoom().isFitted());
    QCOMPARE(s.render(), fitted);

    s.view.zoomBy(4);
    // Adds a shift to the scale, so that zoomToFit has both to undo.
    s.view.setZoom(ui::panned(s.view.zoom(), QPointF(-40, 12)));
    QVERIFY(s.render() != fitted);
    s.view.zoomToFit();
    QVERIFY(s.view.zoom().isFitted());
    QCOMPARE(s.render(), fitted);
}

void TestMapView::panWithMiddleOrSpace_data()
{
    QTest::addColumn<bool>("space");
    QTest::newRow("middle button") << false;
    QTest::newRow("space and left button") << true;
}

void TestMapView::panWithMiddleOrSpace()
{
    QFETCH(bool, space);
    Scene s;
    ui::Leaf* leaf = s.leaf(1, QPointF(0.25, 0.5), s.branch("One"));
    s.render();
    // Zoomed in first, as a fitted drawing with nothing past its edges has no room to pan.
    s.view.zoomBy(2);
    s.render();
    const QPointF before = leaf->mLoc;
    QSignalSpy changes(&s.shared, &ui::Shared::onSelectionChanged);
    if (space) {
        // Pressed without a release, so that Space stays held during the whole drag.
        QTest::keyPress(&s.view, Qt::Key_Space);
        s.drag(before, before + QPointF(-50, 30), Qt::LeftButton);
        // Must come before the click below, which would otherwise be taken for the start of a pan.
        QTest::keyRelease(&s.view, Qt::Key_Space);
    } else {
        s.drag(before, before + QPointF(-50, 30), Qt::MiddleButton);
    }
    s.render();
    // The drawing follows the pointer one to one, whatever the scale.
    QCOMPARE(leaf->mLoc, before + QPointF(-50, 30));
    QCOMPARE(changes.count(), 0); // a pan selects nothing

    // Without Space the left button selects again.
    s.click(leaf->mLoc);
    QCOMPARE(s.shared.selection().mFocus, 1);
}

void TestMapView::fittedViewWithoutOverhangDoesNotPan()
{
    Scene s;
    s.leaf(1, QPointF(0.5, 0.5), s.branch("One"));
    s.render();
    s.drag(QPointF(250, 200), QPointF(150, 100), Qt::MiddleButton);
    QVERIFY(s.view.zoom().isFitted());
    s.wheel(QPointF(250, 200), -2); // no further out than the whole drawing
    QVERIFY(s.view.zoom().isFitted());
}

void TestMapView::curvesPastTheEdgeCanBeBroughtIntoSight()
{
    // Two menu keys far apart on the top row: the way from the left one to
    // the right one bulges up, past the view's top edge.
    Scene s;
    const domain::Branch* file = s.branch("File", {{0, 1, 0}}, 1, domain::GestureMenu);
    s.leaf(0, QPointF(0, 0), file);
    s.leaf(1, QPointF(1, 0), s.branch("Help", {}, 0, domain::GestureMenu));
    const QImage fitted = s.render();
    // The area is the single top pixel row: ink there shows that the curve runs out of the view.
    QVERIFY(darkPixels(fitted, QRect(0, 0, 500, 1)) > 0); // cut at the top

    // More notches than needed; what matters is that the scale can drop below 1 when curves reach
    // past the edge.
    for (int i = 0; i < 10; ++i)
        s.wheel(QPointF(250, 200), -1);
    QVERIFY(s.view.zoom().mScale < 1);
    const QImage whole = s.render();
    // A clear top row alone would also fit an empty picture, so the next check asks for ink
    // somewhere.
    QCOMPARE(darkPixels(whole, QRect(0, 0, 500, 1)), 0);
    QVERIFY(darkPixels(whole, QRect(0, 0, 500, 400)) > 0);

    s.view.zoomToFit();
    QCOMPARE(s.render(), fitted);
    // Or pan down at the fitted scale until the bulge is in sight.
    s.drag(QPointF(250, 200), QPointF(250, 400), Qt::MiddleButton);
    // The pan changes the offset and not the scale; a positive y moves the drawing down.
    QCOMPARE(s.view.zoom().mScale, 1.0);
    QVERIFY(s.view.zoom().mOffset.y() > 0);
    QCOMPARE(darkPixels(s.render(), QRect(0, 0, 500, 1)), 0);
}

void TestMapView::clickAndToolTipAgreeOnTheTopDisc_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("fitted") << 1.0;
    QTest::newRow("zoomed out of the gap") << 1.0 / 1.25;
    QTest::newRow("zoomed in") << 1.25;
}

void TestMapView::clickAndToolTipAgreeOnTheTopDisc()
{
    QFETCH(double, scale);
    Scene s;
    // Added first, drawn last: "Top" lies over "Under".
    const domain::Branch* top = s.branch("Top");
    s.leaf(1, QPointF(0.5, 0.5), top);
    // A normalised width of 1 spans 456 pixels, so the two discs lie 4 pixels apart and overlap.
    s.leaf(2, QPointF(0.5 + 4.0 / 456, 0.5), s.branch("Under"));
    // Room to zoom out: a pattern far past the left edge.
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.render();
    s.view.zoomBy(scale);
    s.render();
    const QPointF onTop = s.shared.leaves().leafOf(1)->mLoc;
    // Midway between the centres both discs are hit, about 2 pixels from each when fitted, so only
    // the drawing order can decide for Top.
    const QPointF between = (onTop + s.shared.leaves().leafOf(2)->mLoc) / 2;
    for (const QPointF& at : {onTop, between}) {
        QVERIFY(s.toolTipAt(at.toPoint()).startsWith("<qt>Top<br>"));
        s.click(at);
        QCOMPARE(s.shared.selection().mFocus, 1);
    }
}

void TestMapView::bandSelectsAtEveryZoom()
{
    Scene s;
    s.leaf(1, QPointF(0.25, 0.5), s.branch("One"));
    s.leaf(2, QPointF(0.75, 0.5), s.branch("Two"));
    s.render();
    s.view.zoomBy(3);
    s.render();
    const QPointF one = s.shared.leaves().leafOf(1)->mLoc;
    const QPointF two = s.shared.leaves().leafOf(2)->mLoc;
    // The leaves are 228 pixels apart when fitted and 684 at scale 3. The view is 500 wide, so at
    // most one can be in sight.
    QVERIFY(!QRectF(s.view.rect()).contains(one) || !QRectF(s.view.rect()).contains(two));
    const ui::Leaf* inside
        = QRectF(s.view.rect()).contains(one) ? s.shared.leaves().leafOf(1) : s.shared.leaves().leafOf(2);
    // The band is 40 pixels square around the leaf. It starts away from the disc, as a press on
    // the disc itself would be a click on it.
    s.drag(inside->mLoc - QPointF(20, 20), inside->mLoc + QPointF(20, 20), Qt::LeftButton);
    QCOMPARE(s.shared.selection().mIndices.count(), 1);
    QCOMPARE(s.shared.selection().mFocus, inside->mIndex);
}

void TestMapView::labelsByRankWithoutCollisions()
{
    Scene s;
    // Three keys on one spot: the two of higher rank are named, right and
    // left of it.
    s.leaf(1, QPointF(0.5, 0.5), s.branch("Rare", {{1, 3, 1}}, 1));
    // The counts 1, 9 and 5 set the ranks: Often comes before Middling, and Rare comes last.
    s.leaf(2, QPointF(0.5, 0.5), s.branch("Often", {{2, 3, 2}}, 9));
    s.leaf(4, QPointF(0.5, 0.5), s.branch("Middling", {{4, 3, 4}}, 5));
    s.leaf(3, QPointF(0.1, 0.1), s.branch("A very long key name that no map has room for"));
    const QImage bare = s.render();
    QVERIFY(s.view.labels().empty());
    s.view.setLabelsShown(true);
    const QImage named = s.render();
    QVERIFY(named != bare);
    const std::vector<ui::KeyLabels::Label>& labels = s.view.labels();
    // Four leaves but three labels: Rare finds both sides of the spot taken and goes without a
    // name.
    QCOMPARE(labels.size(), size_t(3));
    QCOMPARE(labels[0].mText, QString("Often"));
    QCOMPARE(labels[1].mText, QString("Middling"));
    // Often was placed first and has the right side, which leaves the left one to Middling.
    QVERIFY(labels[1].mRect.right() < labels[0].mRect.left());
    // U+2026 is the ellipsis: the name of 45 characters has been cut short to fit.
    QVERIFY(labels[2].mText.endsWith(QChar(0x2026)));
    QVERIFY(labels[2].mText.size() < 30);
    // Drawn where they were placed.
    QVERIFY(darkPixels(named, s.view.labels()[0].mRect.toAlignedRect()) > 0);
    // The same area is clear without labels, so the ink found there above comes from the text and
    // not from a disc.
    QCOMPARE(darkPixels(bare, s.view.labels()[0].mRect.toAlignedRect()), 0);
}

void TestMapView::moreLabelsAsYouZoomIn()
{
    Scene s;
    // A normalised height of 1 spans 339 pixels, so the leaves stand 3 pixels apart, from 208.5
    // down to 223.5: too close for six names.
    for (int i = 0; i < 6; ++i)
        s.leaf(i, QPointF(0.5, 0.5 + i * 3.0 / 339), s.branch(QStringLiteral("key %1").arg(i)));
    s.view.setLabelsShown(true);
    s.render();
    const size_t fitted = s.view.labels().size();
    QVERIFY(fitted < 6);
    // The cursor is near the middle of the column, so zooming spreads the leaves both ways and
    // keeps them in view.
    s.wheel(QPointF(250, 215), 10);
    s.render();
    QCOMPARE(s.view.labels().size(), size_t(6));
}

void TestMapView::findMarksSelectsAndCloses()
{
    Scene s;
    s.leaf(1, QPointF(0.2, 0.5), s.branch("Next"));
    s.leaf(2, QPointF(0.5, 0.5), s.branch("Save"));
    s.leaf(3, QPointF(0.8, 0.5), s.branch("NEW tab"));
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    const QImage before = s.render();
    s.view.openFind();
    QVERIFY(s.view.findField()->isVisible());
    QTest::keyClicks(s.view.findField(), "ne");
    // Case is ignored, so "ne" meets both Next and NEW tab. The order is part of the check, as the
    // first match gets the focus below.
    QCOMPARE(s.view.findMatches(), (std::vector<int>{3, 1}));
    // An orange ring around each match, none around the others.
    const QImage marked = s.render();
    const auto orange = [](const QImage& image, const QPointF& at) {
        int count = 0;
        // Looks at a square of 25 by 25 pixels around the leaf, enough to take in a ring about its
        // disc.
        for (int y = int(at.y()) - 12; y <= int(at.y()) + 12; ++y) {
            for (int x = int(at.x()) - 12; x <= int(at.x()) + 12; ++x) {
                const QRgb c = image.pixel(x, y);
                // Adds 1 for a pixel with strong red, middling green and little blue; white, black
                // and grey all fail this.
                count += qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 180 && qBlue(c) < 60;
            }
        }
        return count;
    };
    QVERIFY(orange(marked, s.shared.leaves().leafOf(1)->mLoc) > 10);
    QVERIFY(orange(marked, s.shared.leaves().leafOf(3)->mLoc) > 10);
    QCOMPARE(orange(marked, s.shared.leaves().leafOf(2)->mLoc), 0);

    QSignalSpy changes(&s.shared, &ui::Shared::onSelectionChanged);
    QTest::keyClick(s.view.findField(), Qt::Key_Return);
    // Both matches are selected in one change, so listeners hear of it once and never see half of
    // it.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(s.shared.selection().mIndices.count(), 2);
    QCOMPARE(s.shared.selection().mFocus, 3);

    QTest::keyClick(s.view.findField(), Qt::Key_Escape);
    QVERIFY(!s.view.findField()->isVisible());
    QVERIFY(s.view.findMatches().empty());
    QCOMPARE(s.shared.selection().mIndices.count(), 2); // closing keeps the selection
    // With the selection dropped too, nothing of the search may be left in the picture.
    s.shared.setSelection(ui::Selection());
    QCOMPARE(s.render(), before);
}

void TestMapView::slowPaintsPreviewUntilTheViewRests()
{
    // Enough discs for both layers, whose full paint the test calls slow.
    const auto fill = [](Scene& s) {
        const domain::Branch* pattern = s.branch("k0", {{0, 1, 0}}, 2);
        // Fills a grid of 60 columns and 50 rows, with both coordinates from 0 to 1. Leaf 1234
        // lands in column 34 of row 20. Only leaf 0 has a pattern.
        for (int i = 0; i < 3000; ++i)
            s.leaf(i, QPointF((i % 60) / 59.0, (i / 60) / 49.0), i == 0 ? pattern : s.branch("k"));
    };
    Scene s;
    fill(s);
    // With a limit of 0 any paint counts as slow, so the preview does not hang on the machine's
    // speed.
    s.view.setPreviewAfter(0);
    s.render();
    const QPointF at(200, 150);
    s.wheel(at, 2);
    QVERIFY(s.view.isPreviewing());
    const QImage moved = s.render();

    // A second scene with the same leaves supplies the full picture at the same zoom to compare
    // with.
    Scene fresh;
    fill(fresh);
    // Always painted in full, however slow the machine.
    fresh.view.setPreviewAfter(std::numeric_limits<qint64>::max());
    fresh.render();
    fresh.view.setZoom(s.view.zoom());
    const QImage full = fresh.render();
    QVERIFY(moved != full);
    // The leaves are where the zoom puts them already: a click meets them.
    const ui::Leaf* leaf = s.shared.leaves().leafOf(1234);
    QCOMPARE(leaf->mLoc, fresh.shared.leaves().leafOf(1234)->mLoc);
    // Runs the event loop until the view has come to rest, which a plain check would not do.
    QTRY_VERIFY(!s.view.isPreviewing());
    QCOMPARE(s.render(), full);

    // An export asks for a full paint at once.
    s.wheel(at, -1);
    QVERIFY(s.view.isPreviewing());
    s.view.paintInFull();
    fresh.view.setZoom(s.view.zoom());
    // Compared without returning to the event loop, so the full paint can't be owed to the view
    // having rested.
    QCOMPARE(s.render(), fresh.render());
}

// The README's zoomed picture, drawn without a screen from a log that
// varnelle-loggen made:
//   build-test/varnelle-loggen --size 1 --seed 5 /tmp/crowded.json
//   VARNELLE_MAP_LOG=/tmp/crowded.json VARNELLE_MAP_PICTURE=docs/zoomed.png
//       VARNELLE_MAP_SEEN=3 build-test/tests/ui/tst_mapview picture
// Without them the example is drawn and the picture only checked.
void TestMapView::picture()
{
    const QString log
        = qEnvironmentVariable("VARNELLE_MAP_LOG", VARNELLE_SOURCE_DIR "/examples/editing-session.json");
    domain::Nest nest;
    domain::LogLoader loader;
    // The other outcomes would leave no drawing worth checking, so the test stops here.
    QCOMPARE(loader.loadFile(log, nest).mOutcome, domain::LoadReport::Loaded);
    ui::Look look;
    look.init(QFontMetrics(QApplication::font()));
    ui::Shared shared;
    QSplitter splitter(Qt::Horizontal, nullptr);
    splitter.setStyleSheet(ui::WindowStyleSheet);
    const ui::AssembledViews views = ui::assembleViews(&look, &shared, &splitter);
    // The order matters: leaves are built from the nest first, then selected by rank, and the
    // focus that results is looked up further down.
    ui::rebuildLeaves(nest, shared, views.mLeafView);
    ui::selectByRank(shared);
    // Thinned as "Seen at least" thins them, so that the names stand out.
    shared.setSeenAtLeast(qEnvironmentVariableIntValue("VARNELLE_MAP_SEEN"));
    views.mLeafView->setLabelsShown(true);
    splitter.resize(900, 600);
    views.mLeafView->grab(); // lays the leaves out
    // Into the neighbourhood of the focus, the most used key.
    const ui::Leaf* focus = shared.leaves().leafOf(shared.selection().mFocus);
    QVERIFY(focus);
    // Zooming about the focus keeps that leaf where it is while its neighbours spread to 2.5 times
    // their distance.
    views.mLeafView->setZoom(ui::zoomedAt(views.mLeafView->zoom(), focus->mLoc, 2.5));
    QVERIFY(!views.mLeafView->zoom().isFitted());

    QTemporaryDir dir;
    // By default the picture goes into the temporary folder and disappears with it when the test
    // ends.
    const QString path = qEnvironmentVariable("VARNELLE_MAP_PICTURE", dir.filePath("zoomed.png"));
    QString error;
    QVERIFY2(ui::writePicture(splitter, ui::PictureFormat::Png, path, &error), qPrintable(error));
    QVERIFY(!views.mLeafView->labels().empty());
    // Read back from disk: the file has to open as an image with one pixel for each pixel of the
    // splitter.
    QCOMPARE(QImage(path).size(), QSize(900, 600));
}

QTEST_MAIN(TestMapView)
#include "tst_mapview.moc"
