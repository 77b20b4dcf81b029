#include "domain/keytable.h"

#include <QTest>

using domain::KeyTable;

class TestKeyTable : public QObject
{
    Q_OBJECT

private slots:
    // Keys filed in any number, found again by their text whatever buffer
    // holds it; keys that differ in one unit stay apart.
    void findsWhatWasFiled_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<QString>("stem");
        QTest::newRow("one") << 1 << "A";
        QTest::newRow("fewer than the recent table") << 40 << "k";
        QTest::newRow("a table grown many times") << 200000 << "key";
        QTest::newRow("beyond the basic plane") << 3000 << QString::fromUtf8("\xf0\x9f\x98\x80");
    }
    void findsWhatWasFiled()
    {
        QFETCH(int, keys);
        QFETCH(QString, stem);
        KeyTable table;
        for (int i = 0; i < keys; ++i) {
            const QString key = stem + QString::number(i);
            QCOMPARE(table.find(key), -1);
            table.insert(i, key);
        }
        QCOMPARE(table.count(), keys);
        for (int i = keys - 1; i >= 0; --i) {
            // A view of other storage, as the parser's buffer is.
            const QString text = stem + QString::number(i);
            const QString view = QString::fromRawData(text.unicode(), text.size());
            QCOMPARE(table.find(view), i);
            QCOMPARE(table.keyOf(i), text);
        }
        QCOMPARE(table.find(stem + QString::number(keys)), -1);
        QCOMPARE(table.find(stem.toUpper() + QStringLiteral("0")), stem.toUpper() == stem ? 0 : -1);
        QCOMPARE(table.find(QString()), -1);
    }

    // A key looked up and missed is filed where that lookup ended; another
    // key filed between, or a table grown, moves it elsewhere.
    void aMissedKeyIsFiledWhereItWasMissed()
    {
        KeyTable table;
        for (int i = 0; i < 47; ++i)
            table.insert(i, QStringLiteral("k") + QString::number(i));
        QCOMPARE(table.find(QStringLiteral("x")), -1);
        QCOMPARE(table.find(QStringLiteral("y")), -1);
        table.insert(47, QStringLiteral("x")); // the last miss was y's
        QCOMPARE(table.find(QStringLiteral("y")), -1);
        table.insert(48, QStringLiteral("z"));
        table.insert(49, QStringLiteral("y")); // the table grew on z
        QCOMPARE(table.find(QStringLiteral("x")), 47);
        QCOMPARE(table.find(QStringLiteral("y")), 49);
        QCOMPARE(table.find(QStringLiteral("z")), 48);
        for (int i = 0; i < 47; ++i)
            QCOMPARE(table.find(QStringLiteral("k") + QString::number(i)), i);
    }

    void skippedIndicesHoldNoKey()
    {
        KeyTable table;
        table.insert(3, QStringLiteral("c"));
        QCOMPARE(table.count(), 4);
        QVERIFY(table.keyOf(0).isEmpty());
        QCOMPARE(table.find(QStringLiteral("c")), 3);
    }

    void aKeyFiledAgainTakesTheNewIndex()
    {
        KeyTable table;
        table.insert(0, QStringLiteral("a"));
        QCOMPARE(table.find(QStringLiteral("a")), 0); // now in the recent table too
        table.insert(5, QStringLiteral("a"));
        QCOMPARE(table.find(QStringLiteral("a")), 5);
    }

    // Past a few thousand keys the table lives in mapped pages of its own;
    // going back to an earlier count forgets every key filed after it.
    void truncateForgetsLaterKeys()
    {
        KeyTable table;
        for (int i = 0; i < 300000; ++i)
            table.insert(i, QStringLiteral("k") + QString::number(i));
        table.insert(300001, QStringLiteral("k5"));
        QCOMPARE(table.find(QStringLiteral("k5")), 300001);
        table.truncate(5000);
        QCOMPARE(table.count(), 5000);
        QCOMPARE(table.find(QStringLiteral("k5")), 5);
        QCOMPARE(table.find(QStringLiteral("k4999")), 4999);
        QCOMPARE(table.find(QStringLiteral("k5000")), -1);
        QCOMPARE(table.find(QStringLiteral("k299999")), -1);
        table.insert(5000, QStringLiteral("new"));
        QCOMPARE(table.find(QStringLiteral("new")), 5000);
        QCOMPARE(table.keyOf(5000), QStringLiteral("new"));
    }

    void clearForgetsEverything()
    {
        KeyTable table;
        for (int i = 0; i < 1000; ++i)
            table.insert(i, QString::number(i));
        QCOMPARE(table.find(QStringLiteral("7")), 7);
        table.clear();
        QCOMPARE(table.count(), 0);
        QCOMPARE(table.find(QStringLiteral("7")), -1);
        table.insert(0, QStringLiteral("7"));
        QCOMPARE(table.find(QStringLiteral("7")), 0);
    }
};

QTEST_GUILESS_MAIN(TestKeyTable)
#include "tst_keytable.moc"
