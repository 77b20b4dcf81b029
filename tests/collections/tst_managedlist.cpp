#include <QtTest>
#include "collections/managedlist.h"
class TestManagedList : public QObject { Q_OBJECT private slots: void placeholder() { QVERIFY(true); } };
QTEST_APPLESS_MAIN(TestManagedList)
#include "tst_managedlist.moc"
