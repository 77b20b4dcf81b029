/*
 * Tests a bar widget divided into zones, from the factory and builders that make a zone up to the
 * pixels a bar paints. Widget cases fill a Look with a fixed line height and flat-coloured icons,
 * hand it to a ProbeBar and give the bar a size, so that rectangles and colours can be worked out
 * by hand. Painting is what lays the zones out, so a case must call render() or wait for a shown
 * window before it reads a rectangle, looks up a point or clicks. ProbeBar exposes inherited state
 * and records clicks and paints for comparison.
 */
#include "ui/barview.h"
#include "ui/look.h"
#include "ui/zonebuilder.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <exception>

using ui::BarView;
using ui::Look;

namespace {

// QPixmap needs a living application object, so call this from a test slot, not from a static
// initialiser. One flat colour lets a case tell from a single pixel which icon was drawn.
QPixmap solidIcon(int width, int height, const QColor& colour)
{
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

// A look with the metrics of the application font but a line height of 16
// (so the bar is 28 tall) and, unless told otherwise, solid 16-pixel icons:
// red and dark red for previous, blue and dark blue for next.
void prepareLook(Look& look, int iconSize)
{
    look.init(QFontMetrics(QApplication::font()));
    // Has to come after init(), which works from the font; in the other order the fixed 16 could
    // be overwritten and the expected heights would vary with the installed font.
    look.mLineHeight = 16;
    // Empties the whole array, so an iconSize of 0 leaves the buttons without pixmaps and
    // therefore without width.
    for (QPixmap& icon : look.mIcons)
        icon = QPixmap();
    if (iconSize > 0) {
        look.mIcons[Look::IconPrev] = solidIcon(iconSize, iconSize, QColor(255, 0, 0));
        look.mIcons[Look::IconPrevFaded] = solidIcon(iconSize, iconSize, QColor(128, 0, 0));
        look.mIcons[Look::IconNext] = solidIcon(iconSize, iconSize, QColor(0, 0, 255));
        look.mIcons[Look::IconNextFaded] = solidIcon(iconSize, iconSize, QColor(0, 0, 128));
    }
}

// The zones the navigation bars use, with clicks and paints recorded.
class ProbeBar : public BarView
{
public:
    // The order of the addZone() calls matters twice: zoneAt() returns the first match in the
    // list, and the two right-placed buttons stand left to right as added. The label is placed on
    // both sides, which stretches it over the space the buttons leave. The Look must outlive the
    // bar, because later paints still read icons from it.
    explicit ProbeBar(const Look* look, const QString& label = QString())
        : BarView(look)
    {
        ui::LabelBuilder text(IdLabel, label, PlaceLeft | PlaceRight);
        addZone(text);
        ui::ButtonBuilder prev(IdPrev, PlaceRight);
        addZone(prev);
        ui::ButtonBuilder next(IdNext, PlaceRight);
        addZone(next);
    }

    Zone* zone(int id) const { return zoneById(id); }
    bool layoutStale() const { return mLayoutStale; }
    int zoneCount() const { return mZones.count(); }
    // Reaches a zone by position, for one whose id is no use in a lookup, such as the -1 left by a
    // failed build.
    Zone* zoneAtIndex(int i) const { return mZones.at(i); }

    QList<int> mClicked;
    // Counts paints from the event loop and from render() alike, so compare against a value taken
    // just before.
    int mPaints = 0;

protected:
    void zoneClicked(Zone* zone) override { mClicked << zone->mId; }
    void paintEvent(QPaintEvent* event) override
    {
        ++mPaints;
        BarView::paintEvent(event);
    }
};

class ThrowingBuilder : public ui::ZoneBuilder
{
public:
    // Throws before touching the zone, so whatever the zone holds afterwards was put there by
    // addZone().
    bool build(BarView::Zone*, const Look*) override { throw std::exception(); }
};

// Paints synchronously, without a visible window or a turn of the event loop. DrawChildren without
// DrawWindowBackground keeps the white fill wherever the bar draws nothing, and several cases test
// for that white. The call goes through paintEvent(), so it also lays out stale zones and adds to
// mPaints.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Meaningful only after a layout. A button at QRectF(262, 0, 16, 28) gives the point (270, 14).
QPoint centreOf(const BarView::Zone* zone)
{
    return zone->mRect.center().toPoint();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for its namesake. The class has no fields, so a slot can't inherit a Look or a bar from an
// earlier one.
class TestBarView : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesAndResetsZones();
    void builders_data();
    void builders();
    void heightFollowsTheLook();
    void metaObjectHasOneSlot();
    void layout_data();
    void layout();
    void layoutRunsAgainAfterResize();
    void iconWidthIgnoresEnabledState();
    void zoneAtPrefersListOrder();
    void failingBuilderKeepsTheLayout();
    void pressAndRelease_data();
    void pressAndRelease();
    void settersRepaintOnlyOnChange();
    void iconsAndLabelSitOnTheMargins();
    void disabledZonesShowTheirFadedIcon();
    void edgesArePaintedOverZones();
};

void TestBarView::factoryMakesAndResetsZones()
{
    BarView::Factory& factory = BarView::factory();
    QVERIFY(!factory.mSort);
    QCOMPARE(factory.nullValue(), nullptr);

    // The two starting states differ: create() gives 0 for the id and both icons, reset() gives
    // -1. A zone that should begin with no icon therefore has to be reset after it is created.
    BarView::Zone* zone = factory.create();
    QCOMPARE(zone->mId, 0);
    QCOMPARE(zone->mPlacement, 0);
    QCOMPARE(zone->mIcon, 0);
    QCOMPARE(zone->mDisabledIcon, 0);
    QVERIFY(!zone->mEnabled);
    QVERIFY(zone->mText.isEmpty());
    QCOMPARE(zone->mRect, QRectF(0, 0, 0, 0));

    // These values differ from both starting states, so the checks after the reset can tell a
    // cleared field from one left alone.
    zone->mId = 5;
    zone->mText = QStringLiteral("x");
    zone->mPlacement = 3;
    zone->mIcon = 2;
    zone->mDisabledIcon = 3;
    zone->mEnabled = true;
    zone->mRect = QRectF(1, 2, 3, 4);
    factory.reset(zone);
    QCOMPARE(zone->mId, -1);
    QVERIFY(zone->mText.isNull());
    QCOMPARE(zone->mPlacement, 0);
    QCOMPARE(zone->mIcon, -1);
    QCOMPARE(zone->mDisabledIcon, -1);
    // Kept across a reset.
    QVERIFY(zone->mEnabled);
    QCOMPARE(zone->mRect, QRectF(1, 2, 3, 4));

    factory.reset(nullptr);
    factory.destroy(nullptr);
    factory.destroy(zone);
}

void TestBarView::builders_data()
{
    QTest::addColumn<bool>("label");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("disabledIcon");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("label") << true << 1 << -1 << -1 << true;
    QTest::newRow("previous") << false << int(BarView::IdPrev) << int(Look::IconPrev)
                              << int(Look::IconPrevFaded) << false;
    QTest::newRow("next") << false << int(BarView::IdNext) << int(Look::IconNext) << int(Look::IconNextFaded)
                          << false;
    // Icons are chosen by the button's id: 7 is neither previous nor next, so both indices are
    // expected to be -1.
    QTest::newRow("other button") << false << 7 << -1 << -1 << false;
}

void TestBarView::builders()
{
    QFETCH(bool, label);
    QFETCH(int, id);
    QFETCH(int, icon);
    QFETCH(int, disabledIcon);
    QFETCH(bool, enabled);

    BarView::Factory& factory = BarView::factory();
    BarView::Zone* zone = factory.create();
    // Without this the icons would start at 0, and a builder that leaves them alone would fail the
    // rows that expect -1.
    factory.reset(zone);
    bool built = false;
    if (label) {
        ui::LabelBuilder builder(id, QStringLiteral("text"), BarView::PlaceLeft);
        built = builder.build(zone, nullptr);
        QCOMPARE(zone->mText, QStringLiteral("text"));
    } else {
        ui::ButtonBuilder builder(id, BarView::PlaceRight);
        built = builder.build(zone, nullptr);
        QVERIFY(zone->mText.isEmpty());
    }
    QVERIFY(built);
    QCOMPARE(zone->mId, id);
    QCOMPARE(zone->mPlacement, label ? int(BarView::PlaceLeft) : int(BarView::PlaceRight));
    QCOMPARE(zone->mIcon, icon);
    QCOMPARE(zone->mDisabledIcon, disabledIcon);
    // The zone was created disabled and a reset doesn't change that, so true in the label row is
    // the builder's own doing.
    QCOMPARE(zone->mEnabled, enabled);
    factory.destroy(zone);

    // A null zone has to be reported by a false result, not written to.
    ui::LabelBuilder none(1, QString(), 0);
    QVERIFY(!none.build(nullptr, nullptr));
}

// The height is known as soon as the bar is constructed: 16 for the line plus 6 above and 6 below
// makes 28. A hint width of -1 leaves the width open. The layout is still stale because nothing
// has been painted.
void TestBarView::heightFollowsTheLook()
{
    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look);
    QCOMPARE(bar.maximumHeight(), 28);
    QCOMPARE(bar.minimumSizeHint(), QSize(-1, 28));
    QCOMPARE(bar.edgeFlags(), 0);
    QVERIFY(bar.layoutStale());
}

void TestBarView::metaObjectHasOneSlot()
{
    const QMetaObject& meta = BarView::staticMetaObject;
    QCOMPARE(meta.className(), "ui::BarView");
    // methodCount() includes inherited methods, so subtracting methodOffset() leaves those
    // declared by BarView itself. Adding a signal, slot or invokable method to it breaks this
    // check.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 1);
    const QMetaMethod slot = meta.method(meta.methodOffset());
    QCOMPARE(
        meta.indexOfSlot(QMetaObject::normalizedSignature("selectionChanged(quint64)")), meta.methodOffset());
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Public);
}

void TestBarView::layout_data()
{
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<int>("width");
    QTest::addColumn<QRectF>("label");
    QTest::addColumn<QRectF>("prev");
    QTest::addColumn<QRectF>("next");

    // From the right: 300 - 6 = 294 ends the next button, 278 and 262 are where the two buttons
    // start, and the label fills 6 to 262, which is 256 wide.
    QTest::newRow("16-pixel icons") << 16 << 300 << QRectF(6, 0, 256, 28) << QRectF(262, 0, 16, 28)
                                    << QRectF(278, 0, 16, 28);
    // With zero-width buttons no margin is kept on the right: both stand at 300 and the label gets
    // 300 - 6 = 294.
    QTest::newRow("no icons") << 0 << 300 << QRectF(6, 0, 294, 28) << QRectF(300, 0, 0, 28)
                              << QRectF(300, 0, 0, 28);
    // Two 20-pixel buttons and two margins of 6 leave the label 120 - 40 - 12 = 68.
    QTest::newRow("20-pixel icons, narrow")
        << 20 << 120 << QRectF(6, 0, 68, 28) << QRectF(74, 0, 20, 28) << QRectF(94, 0, 20, 28);
}

void TestBarView::layout()
{
    QFETCH(int, iconSize);
    QFETCH(int, width);
    QFETCH(QRectF, label);
    QFETCH(QRectF, prev);
    QFETCH(QRectF, next);

    Look look;
    prepareLook(look, iconSize);
    ProbeBar bar(&look, QStringLiteral("label"));
    bar.resize(width, 28);
    render(bar);
    QVERIFY(!bar.layoutStale());
    QCOMPARE(bar.zone(BarView::IdLabel)->mRect, label);
    QCOMPARE(bar.zone(BarView::IdPrev)->mRect, prev);
    QCOMPARE(bar.zone(BarView::IdNext)->mRect, next);

    // A zero-width button can never be hit; the right edge belongs to the label.
    if (iconSize == 0) {
        QCOMPARE(bar.zoneAt(QPointF(300, 10)), bar.zone(BarView::IdLabel));
        QCOMPARE(bar.zoneAt(QPointF(300.5, 10)), nullptr);
    }
}

void TestBarView::layoutRunsAgainAfterResize()
{
    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look);
    bar.resize(300, 28);
    // A real window is used here instead of render(), so the second layout has to come from the
    // resize itself and the paint it triggers.
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTRY_VERIFY(bar.mPaints > 0);
    QVERIFY(!bar.layoutStale());

    bar.resize(200, 28);
    // 200 - 6 - 16 = 178 for the next button; the label shrinks to 200 - 12 - 32 = 156.
    QTRY_COMPARE(bar.zone(BarView::IdNext)->mRect, QRectF(178, 0, 16, 28));
    QCOMPARE(bar.zone(BarView::IdLabel)->mRect, QRectF(6, 0, 156, 28));
}

void TestBarView::iconWidthIgnoresEnabledState()
{
    Look look;
    prepareLook(look, 16);
    // The faded icon is made wider than the normal one, so a width taken from the icon currently
    // shown would give 40 instead of 16. Because the width ignores the state, enabling a zone
    // needs a repaint but no new layout.
    look.mIcons[Look::IconNextFaded] = solidIcon(40, 16, Qt::black);
    ProbeBar bar(&look);
    BarView::Zone* next = bar.zone(BarView::IdNext);
    QVERIFY(!next->mEnabled);
    QCOMPARE(bar.iconWidth(next), 16.0);
    QCOMPARE(bar.iconWidth(bar.zone(BarView::IdLabel)), 0.0);
    QCOMPARE(bar.iconWidth(nullptr), 0.0);
    // None of the icons filled by prepareLook() has this index, so the width must fall back to 0.
    next->mIcon = 4;
    QCOMPARE(bar.iconWidth(next), 0.0);
}

// Rectangles include their edges, so neighbours share a border and the zone added first wins
// there. That is why 294 and y = 28 still hit, while 294.5, 28.5 and the left margin at x = 3 give
// null.
void TestBarView::zoneAtPrefersListOrder()
{
    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look);
    bar.resize(300, 28);
    render(bar);
    // x = 262 is both the label's right edge and the previous button's left.
    QCOMPARE(bar.zoneAt(QPointF(262, 0)), bar.zone(BarView::IdLabel));
    QCOMPARE(bar.zoneAt(QPointF(262.5, 28)), bar.zone(BarView::IdPrev));
    QCOMPARE(bar.zoneAt(QPointF(294, 14)), bar.zone(BarView::IdNext));
    QCOMPARE(bar.zoneAt(QPointF(294.5, 14)), nullptr);
    QCOMPARE(bar.zoneAt(QPointF(3, 14)), nullptr);
    QCOMPARE(bar.zoneAt(QPointF(100, 28.5)), nullptr);
}

void TestBarView::failingBuilderKeepsTheLayout()
{
    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look);
    bar.resize(300, 28);
    render(bar);
    QVERIFY(!bar.layoutStale());

    ThrowingBuilder failing;
    // addZone() has to swallow the exception, since nothing here catches it. The zone is already
    // in the list when build() throws, but only a successful build may mark the layout stale.
    bar.addZone(failing);
    QVERIFY(!bar.layoutStale());
    // The appended zone stays, as the reset left it.
    QCOMPARE(bar.zoneCount(), 4);
    QCOMPARE(bar.zoneAtIndex(3)->mId, -1);
    QCOMPARE(bar.zoneAtIndex(3)->mPlacement, 0);
}

void TestBarView::pressAndRelease_data()
{
    QTest::addColumn<int>("pressOn");
    QTest::addColumn<int>("releaseOn");
    QTest::addColumn<QList<int>>("clicked");

    const int prev = BarView::IdPrev;
    const int next = BarView::IdNext;
    QTest::newRow("press previous, release next") << prev << next << QList<int>();
    QTest::newRow("press next, release previous") << next << prev << QList<int>();
    // A disabled zone is still reported to zoneClicked(), so an override that cares must check
    // mEnabled itself.
    QTest::newRow("same disabled button") << next << next << QList<int>{next};
    QTest::newRow("same enabled button") << prev << prev << QList<int>{prev};
    QTest::newRow("label") << int(BarView::IdLabel) << int(BarView::IdLabel) << QList<int>{1};
    QTest::newRow("press previous, release outside") << prev << 0 << QList<int>();
    QTest::newRow("press outside, release previous") << 0 << prev << QList<int>();
}

// A click needs the press and the release on the same zone.
void TestBarView::pressAndRelease()
{
    QFETCH(int, pressOn);
    QFETCH(int, releaseOn);
    QFETCH(QList<int>, clicked);

    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look, QStringLiteral("label"));
    bar.setZoneEnabled(BarView::IdPrev, true);
    bar.resize(300, 28);
    render(bar);

    // Id 0 stands for a point outside the zones: x = 2 lies in the left margin, which ends at 6.
    auto pointOf = [&bar](int id) { return id == 0 ? QPoint(2, 14) : centreOf(bar.zone(id)); };
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, pointOf(pressOn));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, pointOf(releaseOn));
    QCOMPARE(bar.mClicked, clicked);

    // The press is forgotten on release: a second release alone clicks nothing.
    bar.mClicked.clear();
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, pointOf(releaseOn));
    QCOMPARE(bar.mClicked, QList<int>());
}

void TestBarView::settersRepaintOnlyOnChange()
{
    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look, QStringLiteral("one"));
    bar.resize(300, 28);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTRY_VERIFY(bar.mPaints > 0);
    // Drains paints still queued from showing the window, which would otherwise be counted against
    // the setters.
    QCoreApplication::processEvents();

    // A rectangle moved by hand shows whether a paint laid the zones out again.
    BarView::Zone* prev = bar.zone(BarView::IdPrev);
    const QRectF moved(10, 0, 16, 28);
    prev->mRect = moved;

    // An update() is painted by the next processEvents, so one round shows
    // that none was asked for.
    int paints = bar.mPaints;
    // Four calls that change nothing: the same text, a button that is already disabled, and two
    // with an id that no zone has.
    bar.setZoneText(BarView::IdLabel, QStringLiteral("one"));
    bar.setZoneEnabled(BarView::IdNext, false);
    bar.setZoneText(42, QStringLiteral("nobody"));
    bar.setZoneEnabled(42, true);
    QCoreApplication::processEvents();
    QCOMPARE(bar.mPaints, paints);

    bar.setZoneText(BarView::IdLabel, QStringLiteral("two"));
    QVERIFY(!bar.layoutStale());
    QTRY_COMPARE(bar.mPaints, paints + 1);
    QCOMPARE(bar.zone(BarView::IdLabel)->mText, QStringLiteral("two"));
    // A new layout would have put the button back at x = 262, so the untouched rectangle proves
    // that the paint reused the old one.
    QCOMPARE(prev->mRect, moved);

    paints = bar.mPaints;
    bar.setZoneEnabled(BarView::IdNext, true);
    QVERIFY(!bar.layoutStale());
    QTRY_COMPARE(bar.mPaints, paints + 1);
    QVERIFY(bar.zone(BarView::IdNext)->mEnabled);
    QCOMPARE(prev->mRect, moved);
}

void TestBarView::iconsAndLabelSitOnTheMargins()
{
    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look, QStringLiteral("OK"));
    bar.setZoneEnabled(BarView::IdPrev, true);
    bar.resize(300, 28);
    const QImage image = render(bar);

    // Icons: rows 6 to 21, nothing above or below.
    for (int y = 0; y < 28; ++y) {
        // Column 270 runs through the previous button, which covers 262 to 277. Centring 16 rows
        // in 28 leaves 6 above and 6 below.
        const QColor expected = (y >= 6 && y < 22) ? QColor(255, 0, 0) : QColor(Qt::white);
        QCOMPARE(QColor(image.pixel(270, y)), expected);
    }

    // The label: capitals without descenders end on the baseline, which
    // lies 6 pixels plus the descent above the bottom.
    const int baseline = 28 - 6 - int(look.mDescent);
    int lowestInk = -1;
    int leftmostInk = 300;
    for (int y = 0; y < 28; ++y) {
        // Stops before the first button, because pure red has a grey value of 87 and would pass
        // for ink.
        for (int x = 0; x < 262; ++x) {
            if (qGray(image.pixel(x, y)) < 160) {
                lowestInk = qMax(lowestInk, y);
                leftmostInk = qMin(leftmostInk, x);
            }
        }
    }
    // Still -1 when no pixel was dark enough, as on a machine without fonts; the position can't be
    // judged then.
    if (lowestInk < 0)
        QSKIP("no font to draw the label with");
    QVERIFY2(qAbs(lowestInk - (baseline - 1)) <= 1, qPrintable(QString::number(lowestInk)));
    // Allows up to 2 pixels past the margin for the blank space a font puts to the left of the O.
    QVERIFY(leftmostInk >= 6 && leftmostInk <= 8);
}

void TestBarView::disabledZonesShowTheirFadedIcon()
{
    Look look;
    prepareLook(look, 16);
    ProbeBar bar(&look);
    bar.setZoneEnabled(BarView::IdNext, true);
    bar.resize(300, 28);
    const QImage image = render(bar);
    QCOMPARE(QColor(image.pixel(270, 10)), QColor(128, 0, 0));
    QCOMPARE(QColor(image.pixel(286, 10)), QColor(0, 0, 255));

    // Without a faded icon a disabled button draws nothing.
    look.mIcons[Look::IconPrevFaded] = QPixmap();
    const QImage plain = render(bar);
    QCOMPARE(QColor(plain.pixel(270, 10)), QColor(Qt::white));
}

void TestBarView::edgesArePaintedOverZones()
{
    // No vertical margins: the bar is one line (16) tall and the icons
    // cover every row, so each edge row lands on icon pixels.
    Look look;
    prepareLook(look, 16);
    // Set before the bar is constructed, since the height is fixed there. The right margin shrinks
    // from 6 to 4 as well, which puts the buttons at 300 - 4 - 32 = 264 and at 280.
    look.mSpacing = 0;
    look.mMarginY = 0;
    ProbeBar bar(&look, QStringLiteral("label"));
    bar.setZoneEnabled(BarView::IdPrev, true);
    bar.setZoneEnabled(BarView::IdNext, true);
    bar.setEdgeFlags(BarView::EdgeTop | BarView::EdgeBottom);
    QCOMPARE(bar.maximumHeight(), 16);
    bar.resize(300, 16);
    const QImage image = render(bar);

    // The same strokes painted in the stated order: icons, top line, shadow.
    QImage expected(300, 16, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&expected);
        painter.drawPixmap(264, 0, look.mIcons[Look::IconPrev]);
        painter.drawPixmap(280, 0, look.mIcons[Look::IconNext]);
        look.drawTopEdge(painter, QRect(0, 0, 300, 16));
        look.drawBottomShadow(painter, QRect(0, 0, 300, 16));
    }
    for (int y = 0; y < 16; ++y) {
        // Starts at the first button because the label's text isn't drawn in the expected image.
        // Opaque icons painted after the edges would hide them and fail here.
        for (int x = 264; x < 300; ++x)
            QCOMPARE(image.pixel(x, y), expected.pixel(x, y));
    }
    // The edges really darken the icons: row 0 and the bottom row are not
    // plain red, the rows in between the shadow misses are.
    QVERIFY(QColor(image.pixel(270, 0)).red() < 255);
    QCOMPARE(QColor(image.pixel(270, 3)), QColor(255, 0, 0));
    QVERIFY(QColor(image.pixel(270, 15)).red() < QColor(image.pixel(270, 6)).red());
}

// Creates the QApplication before any slot runs, which the fonts, pixmaps and widgets need. The
// moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBarView)
#include "tst_barview.moc"
