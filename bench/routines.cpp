// The routines window's rows, apart from varnelle-bench so that the parser
// benchmarks never link widgets. One measurement per process, printed as one
// line "seconds=S bytes=0 name=value..." like the other rows.

#include "discovery/discover.h"
#include "discovery/routine.h"
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/traces.h"
#include "lcg.h"
#include "model/foundroutinesmodel.h"
#include "model/routinesproxy.h"
#include "model/shared.h"
#include "ui/routineswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Returns the exit status 2, so main can return the call itself; a measurement that could not run
// gives 1 instead.
int usage()
{
    std::fprintf(stderr,
        "usage: varnelle-bench-routines ROW SOURCE\n"
        "  ROW:    routines-open (the window built and painted), routines-sort-seen,\n"
        "          routines-sort-steps, routines-sort-coverage (lowest first), routines-sort-keys (a\n"
        "          click on that header, painted), routines-filter (a key's text typed into the\n"
        "          filter a character at a time, painted: the slowest key), routines-filter-all (the\n"
        "          same text pasted, until every row is passed over), routines-seen (\"Seen at\n"
        "          least\" 4, painted), routines-scroll (a page down in the middle, painted),\n"
        "          routines-choose (the top row chosen, its variants and occurrences listed)\n"
        "  SOURCE: made-up (200 keys, 600,000 routines), made-up-5m (5,000,000 routines) or a log\n"
        "          file, loaded and searched as the viewer does\n");
    return 2;
}

// Distinct routines by construction: the keys spell the routine's number in
// base Keys, most covered first as discovery gives them.
bool makeUp(int routines, domain::Nest& nest, discovery::Discovery& found)
{
    // Both the number of branches and the base of the routines' digits, so each digit is a valid
    // branch index.
    constexpr int Keys = 200;
    bench::Lcg random;
    if (!nest.resize(Keys))
        return false;
    for (int index = 0; index < Keys; ++index) {
        domain::Branch* branch = nest.branch(index);
        if (!branch)
            return false;
        branch->mKey = QStringLiteral("key-%1").arg(index, 3, 10, QLatin1Char('0'));
        // Indexes 19, 39 and so on to 199 are menus, ten of the 200; the others are presses.
        branch->mGesture = index % 20 == 19 ? domain::GestureMenu : domain::GestureDown;
        // Drawn in its own statement because C++ leaves the order of evaluating arguments open;
        // two draws inside the QRectF call could swap x and y between compilers.
        const double x = random.next(1800);
        branch->mRect = QRectF(x, random.next(1100), 20, 10);
    }
    found.mRoutines.resize(static_cast<size_t>(routines));
    found.mEvents = qint64(routines) * 40;
    for (int n = 0; n < routines; ++n) {
        discovery::Routine& routine = found.mRoutines[static_cast<size_t>(n)];
        routine.mKeys.push_back(static_cast<int>(random.next(Keys)));
        // The digits come lowest first: 40123 gives 123, 0, 1. They stand between two random keys,
        // and n = 0 has no digits at all, so a routine has two to five keys. The random ends
        // cannot make two routines equal, as the middles differ.
        for (int rest = n; rest > 0; rest /= Keys)
            routine.mKeys.push_back(rest % Keys);
        routine.mKeys.push_back(static_cast<int>(random.next(Keys)));
        routine.mSeen = 3 + static_cast<qint64>(random.next(8));
        // Falls by one from routine to routine, from the full number down to 1, which gives the
        // most covered first order. The first routine's coverage is 2.5 percent for either size,
        // as mEvents is 40 times the number of routines.
        routine.mCovered = routines - n;
        routine.mCoverage = 100.0 * double(routine.mCovered) / double(found.mEvents);
        routine.mRecordings = 1 + static_cast<qint64>(random.next(20));
    }
    return true;
}

// Holds what the window works on and the image it is painted into. The window takes pointers to
// nest, shared and found, so these are declared before it and destroyed after it. The nest and the
// discovery must be filled before open().
struct Scene
{
    ui::Shared shared;
    domain::Nest nest;
    discovery::Discovery found;
    ui::RoutinesWindow window{&nest, &shared};
    QImage image{QSize(900, 600), QImage::Format_ARGB32_Premultiplied};

    Scene() { window.resize(image.size()); }

    void paint()
    {
        image.fill(Qt::white);
        // Renders at once into the image, so a timed step includes its painting instead of leaving
        // it to a later turn of the event loop.
        window.render(&image);
    }

    void open()
    {
        window.setDiscovery(&found);
        window.show();
        paint();
    }
};

// The name of a key that some routines hold and many do not.
QString filterText(const Scene& scene)
{
    // In the made-up nest this is "key-007". A nest of seven keys or fewer gives an empty text,
    // and the filter rows then report that they did not run.
    return scene.nest.count() > 7 && scene.nest.branch(7) ? scene.nest.branch(7)->mKey : QString();
}

// Runs the step once and returns its wall time in seconds.
template <typename Step> double timed(Step step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e9;
}

// Each key as typed: its change, the first slice and a paint; the slices
// between keys run from the event loop, as they would.
double slowestKey(Scene& scene, const QString& text)
{
    // The result is the longest single wait, not the sum. "key-007" makes seven changes, each
    // followed by five turns of the event loop, and every one of these 42 times is compared on its
    // own.
    double slowest = 0;
    for (int length = 1; length <= text.size(); ++length) {
        slowest = std::max(slowest, timed([&] {
            scene.window.filterField()->setText(text.left(length));
            scene.paint();
        }));
        for (int i = 0; i < 5; ++i)
            slowest = std::max(slowest, timed([] { QCoreApplication::processEvents(); }));
    }
    return slowest;
}

// The rows on a window already open with every row passed by the filter.
bool measureOpen(const QString& row, Scene& scene, double* seconds)
{
    // Each sort row with its column and direction. Coverage goes lowest first because the made-up
    // routines already come highest first, so that sort has to turn them round.
    const std::map<QString, std::pair<int, Qt::SortOrder>> sorts{
        {"routines-sort-seen", {ui::FoundRoutinesModel::SeenColumn, Qt::DescendingOrder}},
        {"routines-sort-steps", {ui::FoundRoutinesModel::StepsColumn, Qt::DescendingOrder}},
        {"routines-sort-coverage", {ui::FoundRoutinesModel::CoverageColumn, Qt::AscendingOrder}},
        {"routines-sort-keys", {ui::FoundRoutinesModel::KeysColumn, Qt::AscendingOrder}},
    };
    const auto sort = sorts.find(row);
    if (sort != sorts.end()) {
        // What a click on the header does.
        *seconds = timed([&] {
            scene.window.table()->horizontalHeader()->setSortIndicator(
                sort->second.first, sort->second.second);
            scene.paint();
        });
        // Confirms that moving the indicator really sorted the proxy; otherwise the time would be
        // that of a plain paint.
        return scene.window.proxy()->sortColumn() == sort->second.first;
    }
    const QString text = filterText(scene);
    if (row == "routines-filter") {
        *seconds = slowestKey(scene, text);
        return !text.isEmpty();
    }
    if (row == "routines-filter-all") {
        *seconds = timed([&] {
            scene.window.filterField()->setText(text);
            // The filter works in slices, so the rest is run here inside the timing, and the row
            // measures the whole filtering.
            scene.window.proxy()->finishFilter();
            scene.paint();
        });
        return !text.isEmpty();
    }
    if (row == "routines-seen") {
        *seconds = timed([&] {
            scene.window.seenAtLeastBox()->setValue(4);
            scene.paint();
        });
        return true;
    }
    if (row == "routines-choose") {
        // The top row chosen: its keys selected, its variants and occurrences listed.
        *seconds = timed([&] {
            scene.window.table()->selectRow(0);
            scene.paint();
        });
        // With no rows shown there was nothing to choose, and the time would mean nothing.
        return scene.window.proxy()->rowCount() > 0;
    }
    if (row == "routines-scroll") {
        // The jump to the middle and its paint stay outside the timing, so only the one page step
        // is measured.
        QScrollBar* bar = scene.window.table()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        scene.paint();
        *seconds = timed([&] {
            bar->setValue(bar->value() + bar->pageStep());
            scene.paint();
        });
        return true;
    }
    return false;
}

// Opening is timed only for routines-open. The other rows first open the window and finish its
// filter untimed, so no leftover slice runs into their measurement.
bool measure(const QString& row, Scene& scene, double* seconds)
{
    if (row == "routines-open") {
        *seconds = timed([&] { scene.open(); });
        return true;
    }
    scene.open();
    scene.window.proxy()->finishFilter();
    return measureOpen(row, scene, seconds);
}

} // namespace

int main(int argc, char* argv[])
{
    // No window ever needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen when the application is constructed, so the variable has to be set by
    // now. The Scene holds a widget and must come after this line.
    QApplication app(argc, argv);
    // Read from Qt rather than argv, as QApplication takes out the options it handles itself.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return usage();
    const QString row = args[1];
    const QString source = args[2];

    Scene scene;
    if (source == "made-up" || source == "made-up-5m") {
        if (!makeUp(source == "made-up" ? 600000 : 5000000, scene.nest, scene.found))
            return 1;
    } else {
        domain::LogLoader loader;
        domain::Traces traces;
        domain::LoadControl control;
        // The load files the recordings here, and discover() below searches them; the nest alone
        // does not feed it.
        control.mTraces = &traces;
        const domain::LoadReport report = loader.loadFile(source, scene.nest, control);
        if (report.mOutcome != domain::LoadReport::Loaded) {
            std::fprintf(
                stderr, "varnelle-bench-routines: %s: %s\n", qPrintable(source), qPrintable(report.mError));
            return 1;
        }
        scene.found = discovery::discover(traces);
    }

    double seconds = 0;
    if (!measure(row, scene, &seconds)) {
        std::fprintf(
            stderr, "varnelle-bench-routines: %s on %s did not run\n", qPrintable(row), qPrintable(source));
        // A name like "routines-x" exits with 1 as a row that failed, while one without the prefix
        // gets the usage text and 2.
        return row.startsWith("routines-") ? 1 : usage();
    }
    // Counted after the measurement, so after a filter row shown is what the filter let through,
    // while routines is the model's whole count.
    std::printf("seconds=%.6f bytes=0 routines=%d shown=%d\n", seconds, scene.window.model()->rowCount(),
        scene.window.proxy()->rowCount());
    return 0;
}
