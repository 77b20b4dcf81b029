// The leaf view's paint rows, apart from varnelle-bench so that the parser
// benchmarks never link widgets. One measurement per process, printed as one
// line "seconds=S bytes=0 name=value..." like the other rows.

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "lcg.h"
#include "model/disclayer.h"
#include "model/keyfinder.h"
#include "model/leaf.h"
#include "model/leaflist.h"
#include "model/leafviewgeometry.h"
#include "model/selection.h"
#include "model/shared.h"
#include "pngrender.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/viewassembly.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStringList>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cstdio>
#include <set>
#include <vector>

namespace {

// The view and the image share this size, so a position in the view is the same pixel in the
// picture.
const QSize PictureSize(1200, 800);
constexpr char MadeUp[] = "made-up";
constexpr char MillionKeys[] = "million-keys";

// Returns 2 for main to exit with, so that a script can tell a wrong call from a row that failed.
int usage()
{
    std::fprintf(stderr,
        "usage: varnelle-bench-paint ROW NEST\n"
        "  ROW:  paint-first (layout and layer, the process's first paint), paint-layout (the same\n"
        "        again, as after a later load), paint-select (repaint after a selection change),\n"
        "        paint-repaint (a plain repaint), paint-band (the repaint of one rubber-band move),\n"
        "        paint-click (a click on a disc and the repaint it causes; goal at most 50 ms on\n"
        "        million-keys), take-in (a finished load swapped in and its leaves built, the UI\n"
        "        thread's part of a load), rebuild-leaves (the leaves alone), paint-zoom (a wheel\n"
        "        notch into the middle and the repaint it causes), paint-pan (one move of a pan\n"
        "        with the middle button, zoomed in, and its repaint; goal for both at most 50 ms\n"
        "        on million-keys), find (the find field's search of every key for \"k12\"), png\n"
        "        (what varnelle-analyze --png spends beyond the load: its widget start-up, the\n"
        "        picture and the file), paint-discs (the disc layer alone drawn anew for the laid\n"
        "        out leaves; goal under 0.5 s on million-keys)\n"
        "  NEST: made-up (100 keys, 2,000 patterns), million-keys (1,000,000 keys, one in a\n"
        "        thousand with a pattern) or a log file, loaded as the viewer does\n");
    return 2;
}

// 100 keys scattered over the recorded screen, each with 20 distinct
// patterns of 3 to 9 steps that start and end at their key.
bool makeNest(domain::Nest& nest)
{
    constexpr int Keys = 100;
    constexpr int PatternsPerKey = 20;
    // Starts from a fixed state, so the order of the draws below is part of the nest: adding,
    // removing or moving one changes all that follow, and times are no longer comparable with
    // earlier ones.
    bench::Lcg random;
    if (!nest.resize(Keys))
        return false;
    for (int index = 0; index < Keys; ++index) {
        domain::Branch* branch = nest.branch(index);
        if (!branch)
            return false;
        // Padded to three digits: index 7 becomes key-007.
        branch->mKey = QStringLiteral("key-%1").arg(index, 3, 10, QLatin1Char('0'));
        // Indices 9, 19, 29 and so on are menu keys, ten of the hundred.
        branch->mGesture = index % 10 == 9 ? domain::GestureMenu : domain::GestureDown;
        // One draw a statement: the order of a call's arguments is the compiler's.
        const double x = random.next(1800);
        const double y = random.next(1100);
        const double width = 20 + random.next(80);
        branch->mRect = QRectF(x, y, width, 10 + random.next(30));
        // Holds the step lists already used for this key, so that the loop can count distinct
        // patterns and not attempts.
        std::set<std::vector<int>> made;
        while (static_cast<int>(made.size()) < PatternsPerKey) {
            std::vector<int> steps{index};
            // One to seven inner steps, plus the key at both ends, make the 3 to 9 steps.
            const int inner = 1 + static_cast<int>(random.next(7));
            for (int i = 0; i < inner; ++i)
                steps.push_back(static_cast<int>(random.next(Keys)));
            steps.push_back(index);
            // A repeated list is drawn again. The count is drawn after this test, so a rejected
            // list costs no draw for it.
            if (!made.insert(steps).second)
                continue;
            const int count = static_cast<int>(random.next(50));
            if (!branch->addPattern(domain::StepSpan(steps.data(), static_cast<int>(steps.size())), count))
                return false;
        }
    }
    return true;
}

// A million keys over the recorded screen, one in a thousand with a pattern
// through two others: a nest whose discs, not curves, fill the picture.
bool makeMillionKeys(domain::Nest& nest)
{
    constexpr int Keys = 1000000;
    bench::Lcg random;
    // Sized once for all keys, so the loop fills branches that exist already.
    if (!nest.resize(Keys))
        return false;
    for (int index = 0; index < Keys; ++index) {
        domain::Branch* branch = nest.branch(index);
        if (!branch)
            return false;
        branch->mKey = QStringLiteral("k%1").arg(index);
        branch->mGesture = domain::GestureDown;
        const double x = random.next(1920);
        // One draw inside the call is fine, since x was drawn in the statement before and no order
        // is left open.
        branch->mRect = QRectF(x, random.next(1080), 1, 1);
        // Indices 0, 1000, 2000 and so on, a thousand patterns in all.
        if (index % 1000 == 0) {
            // Two draws may share this statement because a braced list is evaluated from left to
            // right, unlike the arguments of a call.
            const int steps[]
                = {index, static_cast<int>(random.next(Keys)), static_cast<int>(random.next(Keys)), index};
            if (!branch->addPattern(domain::StepSpan(steps, 4), static_cast<int>(random.next(50))))
                return false;
        }
    }
    return true;
}

// Keeps the regions the window system asks the view to repaint.
class RecordingView : public ui::LeafView
{
public:
    using ui::LeafView::LeafView;
    // In order of arrival. QWidget::render also ends in paintEvent and so adds entries, which is
    // why measurePaintBand renders nothing until it has read the list.
    QList<QRegion> mPainted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Noted before the base class paints, then handed on so that the view behaves as usual.
        mPainted.append(event->region());
        ui::LeafView::paintEvent(event);
    }
};

// Everything a row needs, built once per process. The members are declared in the order they
// depend on each other: the view is given pointers to look and shared, so these must be built
// before it and destroyed after it.
struct Scene
{
    Scene()
    {
        // Needs a running QApplication for the font, so a Scene cannot be made before one.
        look.init(QFontMetrics(QApplication::font()));
        // Carries a changed selection from shared to the view; without it setSelection would not
        // reach the view in the select row.
        QObject::connect(&shared, &ui::Shared::onSelectionChanged, &view, &ui::LeafView::selectionChanged);
        view.resize(PictureSize);
        // Settles the style now, as the view is usually never shown and the first timed paint
        // would pay for it.
        view.ensurePolished();
        // A new QImage has undefined pixels, and render is not asked to draw the window's
        // background.
        image.fill(Qt::white);
    }

    // An empty region stands for the whole view. QWidget::render moves the region's top left
    // corner to the given point, so that same corner is passed: a region starting at (300, 200)
    // lands at (300, 200) and not at the origin.
    void render(const QRegion& region = QRegion())
    {
        const QPoint at = region.isEmpty() ? QPoint() : region.boundingRect().topLeft();
        view.render(&image, at, region, QWidget::DrawChildren);
    }

    // sendEvent returns when the view has handled the event, so no event loop is needed between
    // steps. The left button is the cause each time; held is the state after the event, which is
    // none for a release.
    void send(QEvent::Type type, const QPointF& at, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    ui::Look look;
    ui::Shared shared;
    domain::Nest nest;
    RecordingView view{&look, &shared};
    QImage image{PictureSize, QImage::Format_ARGB32_Premultiplied};
};

// The focus on the leaf with the most patterns, the one whose first pattern
// a user most likely looks at.
ui::Selection busiestLeaf(const ui::Shared& shared)
{
    ui::Selection selection;
    // Starting below zero lets a leaf without patterns win when no other has any. Ties keep the
    // first leaf, so the choice is the same on every run.
    int most = -1;
    for (auto* node = shared.leaves().firstNode(); node; node = node->next) {
        const ui::Leaf* leaf = node->item;
        if (leaf && leaf->mBranch && leaf->mBranch->patternCount() > most) {
            most = leaf->mBranch->patternCount();
            selection.mFocus = leaf->mIndex;
        }
    }
    // With no usable leaf the selection goes back empty; measurePaintClick then finds no target
    // and reports failure.
    if (selection.mFocus >= 0)
        selection.mIndices.add(selection.mFocus);
    return selection;
}

// A press point nearest the middle of the leaf area from which a drag by
// `drag` selects no leaf, so that the move repaints only the band; false
// when the leaves leave no such place.
bool emptyPlace(const Scene& scene, const QPointF& drag, QPointF* press)
{
    QRectF menuRow;
    QRectF area;
    ui::leafViewRects(PictureSize.width(), PictureSize.height(), scene.look.mSpacing, scene.look.mLeafRadius,
        menuRow, area);
    // Widens the swept area by two disc radii on each side. With a radius of 6, a drag of 60 by 40
    // must find 84 by 64 free of leaf centres.
    const double margin = 2 * scene.look.mLeafRadius;
    double best = -1;
    // Tries a grid of 5 pixels and keeps both ends of the drag inside the area.
    for (double y = area.top(); y + drag.y() < area.bottom(); y += 5) {
        for (double x = area.left(); x + drag.x() < area.right(); x += 5) {
            const QRectF swept = QRectF(QPointF(x, y), QSizeF(drag.x(), drag.y()))
                                     .adjusted(-margin, -margin, margin, margin);
            bool empty = true;
            // Stops at the first leaf in the way, which keeps the search bearable with many
            // leaves.
            for (auto* node = scene.shared.leaves().firstNode(); node && empty; node = node->next)
                empty = !node->item || !swept.contains(node->item->mLoc);
            const double distance = QLineF(QPointF(x, y), area.center()).length();
            // best below zero means that nothing was found yet; the return value relies on that
            // too.
            if (empty && (best < 0 || distance < best)) {
                best = distance;
                *press = QPointF(x, y);
            }
        }
    }
    return best >= 0;
}

// What varnelle-analyze --png spends beyond the load, its start-up included.
bool measurePng(Scene& scene, double* seconds, qint64 startUpNs)
{
    // The picture goes into a directory that is removed on return, after the clock has been read.
    QTemporaryDir dir;
    QString error;
    QElapsedTimer timer;
    timer.start();
    // The nest is handed over as loaded: for this row main neither counts step pairs nor builds
    // leaves, so that work falls inside the time.
    const bool drawn = analyze::renderPng(
        scene.nest, analyze::DefaultPictureSize, false, 1, false, dir.filePath("picture.png"), &error);
    *seconds = (startUpNs + timer.nsecsElapsed()) / 1e9;
    if (!drawn)
        std::fprintf(stderr, "varnelle-bench-paint: %s\n", qPrintable(error));
    return drawn;
}

// Holds true only while nothing has painted the scene before; main must not render between
// building the leaves and this call.
bool measurePaintFirst(Scene& scene, double* seconds)
{
    QElapsedTimer timer;
    timer.start();
    scene.render();
    *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

bool measurePaintLayout(Scene& scene, double* seconds)
{
    // As after every load but the first: the process and Qt are warm.
    scene.render();
    QElapsedTimer timer;
    timer.start();
    // Marks the layout as out of date, so that the second render repeats the work of the first
    // instead of reusing it.
    scene.view.markStale();
    scene.render();
    *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

// A repaint, after a selection change when select is set.
bool measureRepaint(Scene& scene, double* seconds, bool select)
{
    // Does the layout and the first full paint outside the clock. The leaf is looked up before the
    // clock as well, leaving the notification and the repaint as the measured part.
    scene.render();
    const ui::Selection selection = busiestLeaf(scene.shared);
    QElapsedTimer timer;
    timer.start();
    if (select)
        scene.shared.setSelection(selection);
    scene.render();
    *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

bool measurePaintRepaint(Scene& scene, double* seconds)
{
    return measureRepaint(scene, seconds, false);
}

bool measurePaintSelect(Scene& scene, double* seconds)
{
    return measureRepaint(scene, seconds, true);
}

bool measureTakeIn(Scene& scene, double* seconds)
{
    // The window's part of a load: the finished nest is swapped in (its
    // old one goes back to the loader) and the leaves are built anew.
    domain::Nest incoming;
    // The copy stands in for the nest a loader would have finished, so making it is not timed.
    if (!incoming.assign(scene.nest))
        return false;
    QElapsedTimer timer;
    timer.start();
    // The leaves refer to branches of the nest they were built from, so they are rebuilt straight
    // after the swap, with no paint between. The old nest sits in incoming and is freed after the
    // clock has stopped.
    scene.nest.swap(incoming);
    ui::rebuildLeaves(scene.nest, scene.shared, &scene.view);
    *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

bool measureRebuildLeaves(Scene& scene, double* seconds)
{
    // main has built the leaves once already, so this replaces a full list.
    QElapsedTimer timer;
    timer.start();
    ui::rebuildLeaves(scene.nest, scene.shared, &scene.view);
    *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

bool measurePaintClick(Scene& scene, double* seconds)
{
    // The first paint drew every disc; a click changes a few of them.
    scene.render();
    // Any leaf would do for a click; the busiest one brings the most patterns into the repaint.
    const ui::Selection selection = busiestLeaf(scene.shared);
    const ui::Leaf* target = nullptr;
    for (auto* node = scene.shared.leaves().firstNode(); node && !target; node = node->next) {
        if (node->item && node->item->mIndex == selection.mFocus)
            target = node->item;
    }
    if (!target)
        return false;
    // The position comes from the layout, so it is read after the render above.
    const QPointF at = target->mLoc;
    QElapsedTimer timer;
    timer.start();
    // The click is a press and a release at the same point, both handled before render draws the
    // result.
    scene.send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    scene.send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    scene.render();
    *seconds = timer.nsecsElapsed() / 1e9;
    // A click that left nothing focused would look fast, so it counts as a failed run.
    return scene.shared.selection().mFocus >= 0;
}

bool measurePaintZoom(Scene& scene, double* seconds)
{
    // With the keys' names, as the window draws them.
    scene.view.setLabelsShown(true);
    scene.render();
    const QPointF at(PictureSize.width() / 2.0, PictureSize.height() / 2.0);
    // An angle delta of 120 is one notch of a common wheel in Qt's units. The pixel delta is left
    // empty, as a plain mouse gives none.
    QWheelEvent wheel(at, scene.view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::sendEvent(&scene.view, &wheel);
    scene.render();
    *seconds = timer.nsecsElapsed() / 1e9;
    // If the view still shows everything, the wheel did nothing and the time is not that of a
    // zoom.
    return !scene.view.zoom().isFitted();
}

bool measurePaintPan(Scene& scene, double* seconds)
{
    scene.view.setLabelsShown(true);
    // Zoomed in before the clock starts, and rendered once, so that the timed paint is that of the
    // move.
    scene.view.zoomBy(4);
    scene.render();
    const QPointF at(PictureSize.width() / 2.0, PictureSize.height() / 2.0);
    // Scene::send always names the left button, and this row needs the middle one.
    const auto send = [&scene](QEvent::Type type, const QPointF& p, Qt::MouseButtons held) {
        QMouseEvent event(type, p, scene.view.mapToGlobal(p), Qt::MiddleButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&scene.view, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::MiddleButton);
    // Read after the press, so that the comparison at the end sees the move alone.
    const QPointF before = scene.view.zoom().mOffset;
    QElapsedTimer timer;
    timer.start();
    send(QEvent::MouseMove, at + QPointF(-40, -25), Qt::MiddleButton);
    scene.render();
    *seconds = timer.nsecsElapsed() / 1e9;
    // Ends the drag after the clock has stopped; the offset is compared afterwards, so the pan has
    // to outlast the release.
    send(QEvent::MouseButtonRelease, at + QPointF(-40, -25), Qt::NoButton);
    return scene.view.zoom().mOffset != before;
}

bool measureFind(Scene& scene, double* seconds)
{
    ui::KeyFinder finder;
    // Building the search text is left out of the time; the row measures one search over it.
    finder.build(scene.shared.leaves());
    std::vector<int> found;
    QElapsedTimer timer;
    timer.start();
    finder.find(QStringLiteral("K12"), found);
    *seconds = timer.nsecsElapsed() / 1e9;
    // Some logs hold no such key; the whole text was searched all the same.
    return true;
}

bool measurePaintBand(Scene& scene, double* seconds)
{
    // Shown, so that the move's repaint region comes from the view itself.
    scene.view.show();
    // Waits for the first real paint, at most 100 rounds of up to 50 ms each, so a platform that
    // never paints ends in failure instead of a hang.
    for (int i = 0; i < 100 && scene.view.mPainted.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (scene.view.mPainted.isEmpty())
        return false;
    const QPointF drag(60, 40);
    QPointF press;
    if (!emptyPlace(scene, drag, &press)) {
        std::fprintf(stderr, "varnelle-bench-paint: no empty place for the rubber band\n");
        return false;
    }
    scene.send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    // Delivers whatever repaint the press caused, so that clearing the list next leaves room for
    // the move's region alone.
    QCoreApplication::processEvents();
    scene.view.mPainted.clear();
    scene.send(QEvent::MouseMove, press + drag, Qt::LeftButton);
    for (int i = 0; i < 100 && scene.view.mPainted.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Exactly one region, smaller than the view, proves that the move repainted the band and not
    // the whole picture. More than one would leave it open which to time.
    if (scene.view.mPainted.size() != 1 || scene.view.mPainted.first().boundingRect() == scene.view.rect()) {
        std::fprintf(stderr, "varnelle-bench-paint: the move did not repaint just the band\n");
        return false;
    }
    // Copied out because the render below adds its own entry to the list.
    const QRegion region = scene.view.mPainted.first();
    QElapsedTimer timer;
    timer.start();
    // Paints just that region into the image, so the time is the drawing and not the wait for the
    // event loop.
    scene.render(region);
    *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

bool measurePaintDiscs(Scene& scene, double* seconds)
{
    // Laid out by a first paint; then every disc into a fresh layer in the
    // look's colours, as the view gives them without a selection.
    scene.render();
    const ui::Look& look = scene.look;
    // The weight has two outcomes here: a leaf with any weight gets the colour for 0.5, the others
    // that for 0, and menu leaves ignore it. The look is held by reference and outlives the call
    // to draw.
    const ui::DiscLayer::StyleOf style = [&look](const ui::Leaf& leaf, const ui::Selection&) {
        return ui::DiscStyle{look.mLeafPenColor,
            leaf.isMenu() ? look.mMenuLeafBrush.color() : look.weightColor(leaf.mWeight > 0 ? 0.5f : 0.0f)};
    };
    // A new layer has nothing to reuse, so draw must produce every disc.
    ui::DiscLayer layer;
    QElapsedTimer timer;
    timer.start();
    const bool drawn
        = layer.draw(PictureSize, 1, scene.shared.leaves(), look.mLeafRadius, ui::Selection(), style);
    *seconds = timer.nsecsElapsed() / 1e9;
    return drawn;
}

bool measure(const QString& row, Scene& scene, double* seconds, qint64 startUpNs)
{
    // Kept out of the table because it alone needs the start-up time.
    if (row == "png")
        return measurePng(scene, seconds, startUpNs);
    static const QHash<QString, bool (*)(Scene&, double*)> rows{
        {"paint-first", measurePaintFirst},
        {"paint-layout", measurePaintLayout},
        {"paint-repaint", measurePaintRepaint},
        {"paint-select", measurePaintSelect},
        {"take-in", measureTakeIn},
        {"rebuild-leaves", measureRebuildLeaves},
        {"paint-click", measurePaintClick},
        {"paint-zoom", measurePaintZoom},
        {"paint-pan", measurePaintPan},
        {"find", measureFind},
        {"paint-band", measurePaintBand},
        {"paint-discs", measurePaintDiscs},
    };
    const auto measured = rows.constFind(row);
    // An unknown row and a failed one both come back as false; main tells them apart by the name.
    return measured != rows.constEnd() && (*measured)(scene, seconds);
}

// Skips branches without a key, so keys can be lower than the nest's count. The pointer keys must
// not be null.
int patternCount(const domain::Nest& nest, int* keys)
{
    int patterns = 0;
    *keys = 0;
    for (int i = 0; i < nest.count(); ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (branch && branch->hasKey()) {
            ++*keys;
            patterns += branch->patternCount();
        }
    }
    return patterns;
}

} // namespace

int main(int argc, char* argv[])
{
    // No window ever needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Begins before QApplication is made and after the platform is set, since the constructor is
    // what reads that variable. The time is used by the png row alone.
    QElapsedTimer startUp;
    startUp.start();
    QApplication app(argc, argv);
    const qint64 startUpNs = startUp.nsecsElapsed();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return usage();
    const QString row = args[1];
    const QString source = args[2];

    // Declared after app, so that the view is created while the application exists and destroyed
    // before it goes.
    Scene scene;
    if (source == MadeUp) {
        if (!makeNest(scene.nest))
            return 1;
    } else if (source == MillionKeys) {
        if (!makeMillionKeys(scene.nest))
            return 1;
    } else {
        domain::LogLoader loader;
        const domain::LoadReport report = loader.loadFile(source, scene.nest);
        if (report.mOutcome != domain::LoadReport::Loaded) {
            // Running out of memory gets its text here; other failures bring their own in the
            // report.
            const QString error = report.mOutcome == domain::LoadReport::OutOfMemory
                ? QStringLiteral("out of memory")
                : report.mError;
            std::fprintf(stderr, "varnelle-bench-paint: %s: %s\n", qPrintable(source), qPrintable(error));
            return 1;
        }
        // As the viewer's loader does once a load is done; the tool's
        // picture counts them as it draws.
        if (row != "png")
            scene.nest.countStepPairs();
    }
    // The tool's picture builds leaves of its own.
    if (row != "png")
        ui::rebuildLeaves(scene.nest, scene.shared, &scene.view);

    double seconds = 0;
    // On false no result line is printed, so a reader of stdout cannot take a failed row for a
    // time. The status is 1 for a row that failed and 2, through usage, for a name that is not
    // known.
    if (!measure(row, scene, &seconds, startUpNs)) {
        std::fprintf(
            stderr, "varnelle-bench-paint: %s on %s did not run\n", qPrintable(row), qPrintable(source));
        return row.startsWith("paint-") || row == "take-in" || row == "rebuild-leaves" || row == "find"
                || row == "png"
            ? 1
            : usage();
    }
    // Counted after the measurement, outside its time. The take-in row has swapped in an equal
    // copy by then, so the figures still describe the nest that was asked for.
    int keys = 0;
    const int patterns = patternCount(scene.nest, &keys);
    std::printf("seconds=%.6f bytes=0 keys=%d patterns=%d\n", seconds, keys, patterns);
    return 0;
}
