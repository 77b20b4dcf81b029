/*
 * Checks the plane geometry helpers against fixed numbers: interpolation between two points,
 * points at an angle or along a slope, the angle of a vector and the test for infinity. A slot
 * ending in _data fills a table, and Qt Test then runs the slot of the same name once per row. Two
 * tests tie down the exact literals that the code multiplies by, so a more precise constant makes
 * them fail. One test runs a call in a child process, because a failed assertion ends the process
 * it happens in.
 */
#include "math/mathdefs.h"

#include <cstdio> // before deathtest.h, which uses freopen

#include "support/deathtest.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

const double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// A NaN on either side makes the difference NaN, and no comparison with NaN holds, so the result
// is false. An output that is NaN therefore fails its check.
bool near(double a, double b, double tolerance = 1e-9)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace

class TestMathDefs : public QObject
{
    Q_OBJECT

private slots:
    void interpolateTable_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("start") << 0.0 << 0.0 << 0.0;
        QTest::newRow("quarter") << 0.25 << 2.5 << 5.0;
        QTest::newRow("end") << 1.0 << 10.0 << 20.0;
        // t = 1.5 gives 1.5 * 10 = 15 and 1.5 * 20 = 30: the line goes on past both of its ends.
        QTest::newRow("beyond the end, not clamped") << 1.5 << 15.0 << 30.0;
        QTest::newRow("before the start, not clamped") << -0.5 << -5.0 << -10.0;
    }
    void interpolateTable()
    {
        QFETCH(double, t);
        QFETCH(double, x);
        QFETCH(double, y);
        // No row expects -1, so an output left unwritten fails.
        double outX = -1, outY = -1;
        interpolate(0, 0, 10, 20, t, outX, outY);
        QCOMPARE(outX, x);
        QCOMPARE(outY, y);
    }

    void pointAtAngleUsesTheShortLiteral()
    {
        double x = 0, y = 0;
        pointAtAngle(0, 0, 90, 10, x, y);
        // 90 * 0.017453 = 1.57077 radians, a little short of a right angle.
        QVERIFY2(near(x, 10 * std::cos(1.57077), 1e-12), qPrintable(QString::number(x, 'g', 17)));
        // A right angle is about 1.5707963, so the angle is 0.0000263 radians short. At radius 10
        // that leaves x at about 0.00026 and y about 3.5e-9 under 10.
        QVERIFY(near(x, 0.00026, 0.00001));
        QVERIFY(near(y, 10 * std::sin(1.57077), 1e-12));
        QVERIFY(y < 10 && near(y, 10, 1e-8));
        QVERIFY(x > 0.0002); // the full value of pi/180 would give about 6e-16
    }

    void pointAtAngleTable_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The centre is (5, 7), the radius 10, and y grows downwards: 90 degrees gives y = 17 and
        // 270 degrees gives y = -3.
        QTest::newRow("right") << 0.0 << 15.0 << 7.0;
        QTest::newRow("down the screen") << 90.0 << 5.0 << 17.0;
        QTest::newRow("left") << 180.0 << -5.0 << 7.0;
        QTest::newRow("up the screen") << 270.0 << 5.0 << -3.0;
    }
    void pointAtAngleTable()
    {
        QFETCH(double, degrees);
        QFETCH(double, x);
        QFETCH(double, y);
        double outX = 0, outY = 0;
        pointAtAngle(5, 7, degrees, 10, outX, outY);
        // The tolerance has to absorb the short literal: at 270 degrees the angle is about 8e-5
        // radians off, which moves the point by about 8e-4.
        QVERIFY2(near(outX, x, 0.01), qPrintable(QString::number(outX)));
        QVERIFY2(near(outY, y, 0.01), qPrintable(QString::number(outY)));
    }

    void angleDegreesTable_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("degrees");
        QTest::newRow("right") << 1.0 << 0.0 << 0.0;
        QTest::newRow("zero vector") << 0.0 << 0.0 << 0.0;
        QTest::newRow("left") << -1.0 << 0.0 << 180.0;
        QTest::newRow("down") << 0.0 << 1.0 << 90.0;
        QTest::newRow("up") << 0.0 << -1.0 << 270.0;
        QTest::newRow("down right") << 1.0 << 1.0 << 45.0;
        QTest::newRow("down left") << -1.0 << 1.0 << 135.0;
        QTest::newRow("up left") << -1.0 << -1.0 << 225.0;
        QTest::newRow("up right") << 1.0 << -1.0 << 315.0;
        QTest::newRow("steep down") << 1.0 << 1e9 << 90.0;
        // The angle is about -5.7e-11 degrees, and a full turn brings it to just under 360. A
        // direction this close to the axis thus comes out near 360, not near 0.
        QTest::newRow("just below the axis") << 1.0 << -1e-12 << 360.0;
    }
    void angleDegreesTable()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, degrees);
        const double result = angleDegrees(dx, dy);
        // The literal 57.2957795 is a few parts in 1e9 off 180/pi.
        QVERIFY2(near(result, degrees, 1e-5), qPrintable(QString::number(result, 'g', 17)));
        QVERIFY(result >= 0 && result < 361);
    }

    void angleDegreesUsesItsLiteral()
    {
        QCOMPARE(angleDegrees(1, 1), std::atan(1.0) * 57.2957795);
        // (-1, -1) has the same quotient as (1, 1), so only the added 180 tells them apart: 45
        // becomes 225.
        QCOMPARE(angleDegrees(-1, -1), std::atan(1.0) * 57.2957795 + 180);
    }

    void angleDegreesAssertsOnNotANumber()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = dir.filePath("stderr.txt").toLocal8Bit();
        const pid_t pid = fork();
        // The child must leave through _exit or the abort. If it returned, it would remove the
        // temporary directory that the parent still reads and go on running the remaining tests.
        if (pid == 0) {
            if (!std::freopen(path.constData(), "w", stderr))
                _exit(3);
            // Comparisons with NaN are false, so the asserted range check fails and raises
            // SIGABRT. If the call returns instead, exit status 0 fails the signal check below, as
            // status 3 does after a failed redirection.
            angleDegrees(notANumber, 1);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
        QFile report(dir.filePath("stderr.txt"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        QVERIFY2(text.contains("degree >= 0 && degree < 361"), text.constData());
        QVERIFY2(text.contains("math/mathdefs"), text.constData());
        // The counterpart: an ordinary vector, at about 306.87 degrees, must not trip the
        // assertion.
        QVERIFY(!abortsOnAssertion([] { angleDegrees(3, -4); }));
    }

    void isInfiniteTable_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("infinite");
        QTest::newRow("plus infinity") << infinity << true;
        QTest::newRow("minus infinity") << -infinity << true;
        QTest::newRow("not a number") << notANumber << false;
        QTest::newRow("zero") << 0.0 << false;
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << false;
        QTest::newRow("lowest double") << std::numeric_limits<double>::lowest() << false;
    }
    void isInfiniteTable()
    {
        QFETCH(double, value);
        QFETCH(bool, infinite);
        QCOMPARE(isInfinite(value), infinite);
    }

    void pointOnSlopeTable_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("outX");
        QTest::addColumn<double>("outY");
        const double r2 = std::sqrt(2.0);
        QTest::newRow("rising, forward") << 0.0 << 0.0 << 1.0 << r2 << 1.0 << 1.0;
        QTest::newRow("rising, backward") << 0.0 << 0.0 << 1.0 << -r2 << -1.0 << -1.0;
        // The sign of the distance follows y, not x: on a falling slope a positive distance goes
        // to larger y and so to smaller x. Only a flat line, where y cannot change, takes its sign
        // from x.
        QTest::newRow("falling, forward") << 0.0 << 0.0 << -1.0 << r2 << -1.0 << 1.0;
        QTest::newRow("falling, backward") << 0.0 << 0.0 << -1.0 << -r2 << 1.0 << -1.0;
        QTest::newRow("flat, backward") << 5.0 << 5.0 << 0.0 << -3.0 << 2.0 << 5.0;
        QTest::newRow("flat, forward") << 5.0 << 5.0 << 0.0 << 3.0 << 8.0 << 5.0;
        QTest::newRow("vertical, plus infinity") << 5.0 << 5.0 << infinity << 3.0 << 5.0 << 8.0;
        QTest::newRow("vertical, minus infinity") << 5.0 << 5.0 << -infinity << 3.0 << 5.0 << 8.0;
        QTest::newRow("vertical, backward") << 5.0 << 5.0 << infinity << -3.0 << 5.0 << 2.0;
        QTest::newRow("zero distance") << 5.0 << 5.0 << 2.0 << 0.0 << 5.0 << 5.0;
        QTest::newRow("3-4-5 step") << 1.0 << 1.0 << 4.0 / 3.0 << 5.0 << 4.0 << 5.0;
        // The square of the slope overflows; the step must keep its length.
        QTest::newRow("steepest finite slope") << 5.0 << 5.0 << 1e300 << 3.0 << 5.0 << 8.0;
        QTest::newRow("steepest falling slope") << 5.0 << 5.0 << -1e300 << -3.0 << 5.0 << 2.0;
    }
    void pointOnSlopeTable()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, slope);
        QFETCH(double, distance);
        QFETCH(double, outX);
        QFETCH(double, outY);
        // NaN fails every check below, so an output that is not written cannot pass.
        double rx = notANumber, ry = notANumber;
        pointOnSlope(x, y, slope, distance, rx, ry);
        QVERIFY2(near(rx, outX, 1e-12), qPrintable(QString::number(rx, 'g', 17)));
        QVERIFY2(near(ry, outY, 1e-12), qPrintable(QString::number(ry, 'g', 17)));
        QVERIFY(near(std::hypot(rx - x, ry - y), std::fabs(distance), 1e-12));
    }
};

QTEST_APPLESS_MAIN(TestMathDefs)
#include "tst_mathdefs.moc"
