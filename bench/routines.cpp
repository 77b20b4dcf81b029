// The routines window's rows, apart from varnelle-bench so that the parser
// benchmarks never link widgets. One measurement per process, printed as one
// line "seconds=S bytes=0 name=value..." like the other rows.

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "lcg.h"
#include "model/routinesmodel.h"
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

#include <cstdio>
#include <map>

namespace {

constexpr char MadeUp[] = "made-up";

int usage()
{
    std::fprintf(stderr,
        "usage: varnelle-bench-routines ROW NEST\n"
        "  ROW:  routines-open (the window built and painted over the nest), routines-sort-seen,\n"
        "        routines-sort-steps, routines-sort-coverage (lowest first), routines-sort-first-key,\n"
        "        routines-sort-keys (a click on that header, painted), routines-filter (a key's text\n"
        "        typed into the filter, painted), routines-seen (\"Seen at least\" 2, painted),\n"
        "        routines-scroll (a page down in the middle of the table, painted)\n"
        "  NEST: made-up (200 keys, 600,000 routines, one key with 92,853) or a log file, loaded as\n"
        "        the viewer does\n");
    return 2;
}

// Distinct routines by construction: the inner steps spell the routine's
// number in base Keys. Most are seen once, a few very often, as in a log.
bool makeNest(domain::Nest& nest, qint64* searchedEvents)
{
    constexpr int Keys = 200;
    constexpr int Routines = 600000;
    constexpr int Largest = 92853;
    bench::Lcg random;
    if (!nest.resize(Keys))
        return false;
    for (int index = 0; index < Keys; ++index) {
        domain::Branch* branch = nest.branch(index);
        if (!branch)
            return false;
        branch->mKey = QStringLiteral("key-%1").arg(index, 3, 10, QLatin1Char('0'));
        branch->mGesture = index % 20 == 19 ? domain::GestureMenu : domain::GestureDown;
        branch->mRect = QRectF(random.next(1800), random.next(1100), 20, 10);
    }
    qint64 work = 0;
    for (int n = 0; n < Routines; ++n) {
        const int key = n < Largest ? 0 : 1 + static_cast<int>(random.next(Keys - 1));
        std::vector<int> steps{key};
        for (int rest = n; rest > 0; rest /= Keys)
            steps.push_back(rest % Keys);
        steps.push_back(static_cast<int>(random.next(Keys)));
        steps.push_back(key);
        const quint32 roll = random.next(1000);
        const int count = roll < 900 ? 0
            : roll < 990             ? static_cast<int>(random.next(10))
                                     : static_cast<int>(random.next(5000));
        if (!nest.branch(key)->mPatterns.append(
                domain::StepSpan(steps.data(), static_cast<int>(steps.size())), count))
            return false;
        work += static_cast<qint64>(count + 1) * static_cast<qint64>(steps.size() - 1);
    }
    *searchedEvents = work * 3;
    return true;
}

struct Scene
{
    ui::Shared shared;
    domain::Nest nest;
    ui::RoutinesWindow window{&nest, &shared};
    QImage image{QSize(900, 600), QImage::Format_ARGB32_Premultiplied};

    Scene() { window.resize(image.size()); }

    void paint()
    {
        image.fill(Qt::white);
        window.render(&image);
    }

    void open()
    {
        window.nestChanged();
        window.show();
        paint();
    }
};

// The text of the key with the most routines but one: a filter that keeps
// many rows and drops many.
QString filterText(const domain::Nest& nest)
{
    int best = -1;
    int second = -1;
    for (int i = 0; i < nest.count(); ++i) {
        const int count = nest.branch(i) ? nest.branch(i)->patternCount() : 0;
        if (best < 0 || count > nest.branch(best)->patternCount()) {
            second = best;
            best = i;
        } else if (second < 0 || count > nest.branch(second)->patternCount()) {
            second = i;
        }
    }
    return second >= 0 ? nest.branch(second)->mKey : QString();
}

bool measure(const QString& row, Scene& scene, double* seconds)
{
    const std::map<QString, std::pair<int, Qt::SortOrder>> sorts{
        {"routines-sort-seen", {ui::RoutinesModel::SeenColumn, Qt::DescendingOrder}},
        {"routines-sort-steps", {ui::RoutinesModel::StepsColumn, Qt::DescendingOrder}},
        {"routines-sort-coverage", {ui::RoutinesModel::CoverageColumn, Qt::AscendingOrder}},
        {"routines-sort-first-key", {ui::RoutinesModel::FirstKeyColumn, Qt::AscendingOrder}},
        {"routines-sort-keys", {ui::RoutinesModel::KeysColumn, Qt::AscendingOrder}},
    };
    QElapsedTimer timer;
    if (row == "routines-open") {
        timer.start();
        scene.open();
        *seconds = timer.nsecsElapsed() / 1e9;
        return true;
    }
    scene.open();
    const auto sort = sorts.find(row);
    if (sort != sorts.end()) {
        timer.start();
        // What a click on the header does.
        scene.window.table()->horizontalHeader()->setSortIndicator(sort->second.first, sort->second.second);
        scene.paint();
        *seconds = timer.nsecsElapsed() / 1e9;
        return scene.window.proxy()->sortColumn() == sort->second.first;
    }
    if (row == "routines-filter") {
        const QString text = filterText(scene.nest);
        timer.start();
        scene.window.filterField()->setText(text);
        scene.paint();
        *seconds = timer.nsecsElapsed() / 1e9;
        return !text.isEmpty();
    }
    if (row == "routines-seen") {
        timer.start();
        scene.window.seenAtLeastBox()->setValue(2);
        scene.paint();
        *seconds = timer.nsecsElapsed() / 1e9;
        return true;
    }
    if (row == "routines-scroll") {
        QScrollBar* bar = scene.window.table()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        scene.paint();
        timer.start();
        bar->setValue(bar->value() + bar->pageStep());
        scene.paint();
        *seconds = timer.nsecsElapsed() / 1e9;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // No window ever needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return usage();
    const QString row = args[1];
    const QString source = args[2];

    domain::Nest made;
    Scene scene;
    qint64 searchedEvents = 0;
    if (source == MadeUp) {
        // Made in one nest and copied into the window's, as a load is; the
        // first stays, as the loader's does.
        if (!makeNest(made, &searchedEvents) || !scene.nest.assign(made))
            return 1;
    } else {
        domain::LogLoader loader;
        const domain::LoadReport report = loader.loadFile(source, made);
        if (report.mOutcome != domain::LoadReport::Loaded || !scene.nest.assign(made)) {
            std::fprintf(
                stderr, "varnelle-bench-routines: %s: %s\n", qPrintable(source), qPrintable(report.mError));
            return 1;
        }
        searchedEvents = report.mSearchedEvents;
    }
    scene.shared.setSearchedEvents(searchedEvents);

    double seconds = 0;
    if (!measure(row, scene, &seconds)) {
        std::fprintf(
            stderr, "varnelle-bench-routines: %s on %s did not run\n", qPrintable(row), qPrintable(source));
        return row.startsWith("routines-") ? 1 : usage();
    }
    std::printf("seconds=%.6f bytes=0 routines=%d shown=%d\n", seconds, scene.window.model()->rowCount(),
        scene.window.proxy()->rowCount());
    return 0;
}
