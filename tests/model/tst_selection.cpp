/*
 * Pins down how ui::Selection compares, copies and searches its indices, and when ui::Shared
 * announces a change. Shared holds one selection and a pattern index, and tells of both through a
 * single signal whose mask has bit 1 for the selection and bit 2 for the pattern. A new selection
 * also puts the pattern index back to 0 and sends both bits at once; setting an equal value sends
 * nothing. Each test makes its own objects, changes them through the setters and reads the masks a
 * spy has caught.
 */
#include "model/shared.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>
#include <initializer_list>

namespace {

// The indices are added in the order given, with repeats kept, and the focus need not be one of
// them; -1 stands for no focus.
ui::Selection selectionOf(int focus, std::initializer_list<int> indices)
{
    ui::Selection s;
    s.mFocus = focus;
    for (int i : indices)
        s.mIndices.add(i);
    return s;
}

// One entry per signal, in the order sent, so a single comparison checks how many came as well as
// what they carried.
QList<quint64> masks(const QSignalSpy& spy)
{
    QList<quint64> out;
    for (const QList<QVariant>& call : spy)
        out << call.at(0).value<quint64>();
    return out;
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    // The other tests build on these starting values: setting the index to 0 or the selection to
    // an empty one is no change on a fresh object.
    void freshState()
    {
        ui::Shared shared;
        QCOMPARE(shared.selection().mFocus, -1);
        QCOMPARE(shared.selection().mIndices.count(), 0);
        QCOMPARE(shared.patternIndex(), 0);
        QVERIFY(shared.leaves().isEmpty());
        QCOMPARE(shared.leaves().menuCount(), 0);
        QVERIFY(shared.parent() == nullptr);
    }

    // The two values are separate bits, so they can be joined in one mask: 1 | 2 = 3. The names in
    // the namespace and those in the class must stay equal.
    void maskValues()
    {
        QCOMPARE(quint64(ui::SelectionChanged), quint64(1));
        QCOMPARE(quint64(ui::PatternChanged), quint64(2));
        QCOMPARE(ui::Shared::SelectionChanged, quint64(1));
        QCOMPARE(ui::Shared::PatternChanged, quint64(2));
    }

    void metaObjectHasOnlyTheSignal()
    {
        const QMetaObject& meta = ui::Shared::staticMetaObject;
        QCOMPARE(meta.className(), "ui::Shared");
        // Subtracting the offset leaves out what is inherited from QObject. A further signal, slot
        // or invokable method in the class would make this fail.
        QCOMPARE(meta.methodCount() - meta.methodOffset(), 1);
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 0);
        const QMetaMethod method = meta.method(meta.methodOffset());
        QCOMPARE(method.methodType(), QMetaMethod::Signal);
        QCOMPARE(method.name(), QByteArray("onSelectionChanged"));
        QCOMPARE(method.parameterCount(), 1);
        QCOMPARE(method.parameterMetaType(0), QMetaType::fromType<quint64>());
        QCOMPARE(method.parameterNames(), QList<QByteArray>({"mask"}));
    }

    void connectsByName()
    {
        // The window may wire views with the string form.
        ui::Shared shared;
        // The text is looked up at run time, so a changed name or parameter type would still
        // compile and show only as an invalid spy.
        QSignalSpy spy(&shared, SIGNAL(onSelectionChanged(quint64)));
        QVERIFY(spy.isValid());
        shared.setPatternIndex(1);
        QCOMPARE(masks(spy), QList<quint64>({2}));
    }

    void setSelectionRules_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<bool>("changes");
        // Against the current selection focus 2, indices 2, 5, 7.
        QTest::newRow("equal") << 2 << QList<int>{2, 5, 7} << false;
        // Order counts in the comparison, so the same three indices in another order are a new
        // selection.
        QTest::newRow("same indices, other order") << 2 << QList<int>{5, 2, 7} << true;
        QTest::newRow("only the focus differs") << 5 << QList<int>{2, 5, 7} << true;
        QTest::newRow("one index fewer") << 2 << QList<int>{2, 5} << true;
        QTest::newRow("one index more") << 2 << QList<int>{2, 5, 7, 9} << true;
        QTest::newRow("empty") << -1 << QList<int>{} << true;
    }
    void setSelectionRules()
    {
        QFETCH(int, focus);
        QFETCH(QList<int>, indices);
        QFETCH(bool, changes);
        ui::Shared shared;
        shared.setSelection(selectionOf(2, {2, 5, 7}));
        // Set before the spy exists, so its own signal is not counted, and not 0, so that a reset
        // of the index can be told from none.
        shared.setPatternIndex(4);
        QSignalSpy spy(&shared, &ui::Shared::onSelectionChanged);

        ui::Selection next;
        next.mFocus = focus;
        for (int i : indices)
            next.mIndices.add(i);
        shared.setSelection(next);

        if (changes) {
            // One signal with both bits, 1 | 2, and not one for each.
            QCOMPARE(masks(spy), QList<quint64>({3}));
            QCOMPARE(shared.patternIndex(), 0);
            QVERIFY(shared.selection() == next);
        } else {
            QCOMPARE(spy.count(), 0);
            QCOMPARE(shared.patternIndex(), 4);
        }
        QCOMPARE(shared.selection().mFocus, focus);
        QCOMPARE(shared.selection().mIndices.count(), int(indices.count()));
    }

    void setSelectionToTheEmptyOneOnAFreshObject()
    {
        ui::Shared shared;
        QSignalSpy spy(&shared, &ui::Shared::onSelectionChanged);
        shared.setSelection(ui::Selection());
        QCOMPARE(spy.count(), 0);
        // A focus without indices is still a change.
        shared.setSelection(selectionOf(3, {}));
        // The pattern bit is sent although the index was 0 before and after: a new selection
        // always announces both.
        QCOMPARE(masks(spy), QList<quint64>({3}));
    }

    // Setting the selection an object already holds must neither signal, reset the pattern index
    // nor lose the indices on the way.
    void setSelectionWithItsOwnSelection()
    {
        ui::Shared shared;
        shared.setSelection(selectionOf(1, {1, 2}));
        shared.setPatternIndex(2);
        QSignalSpy spy(&shared, &ui::Shared::onSelectionChanged);
        shared.setSelection(shared.selection());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(shared.patternIndex(), 2);
        QCOMPARE(shared.selection().mIndices.count(), 2);
    }

    void setPatternIndexRules()
    {
        ui::Shared shared;
        QSignalSpy spy(&shared, &ui::Shared::onSelectionChanged);
        // A fresh object is already at 0, so this is no change.
        shared.setPatternIndex(0);
        QCOMPARE(spy.count(), 0);
        // No focus, no leaves: still announced, and never range-checked.
        shared.setPatternIndex(7);
        shared.setPatternIndex(7);
        shared.setPatternIndex(-3);
        // Three calls give two signals: 7 is new, the second 7 is equal and silent, and -3 is new
        // again.
        QCOMPARE(masks(spy), QList<quint64>({2, 2}));
        QCOMPARE(shared.patternIndex(), -3);
    }

    void signalArrivesBeforeTheSetterReturns()
    {
        ui::Shared shared;
        int seenIndex = -1;
        // Differs from -1, the value for no focus, so a slot that never ran cannot pass for one
        // that saw no focus.
        int seenFocus = -2;
        // Sender and receiver live in the same thread, so the slot runs inside the setter. It must
        // find the new state already stored, which means the setter has to store before it emits.
        connect(&shared, &ui::Shared::onSelectionChanged, this, [&](quint64) {
            seenIndex = shared.patternIndex();
            seenFocus = shared.selection().mFocus;
        });
        shared.setPatternIndex(5);
        QCOMPARE(seenIndex, 5);
        shared.setSelection(selectionOf(8, {8}));
        // The index was 5, so the slot sees the reset and the new focus together, never one
        // without the other.
        QCOMPARE(seenIndex, 0);
        QCOMPARE(seenFocus, 8);
    }

    void focusPosition_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<int>("position");
        // The index -1 is in the list at position 0, yet the answer is -1: having no focus is
        // decided apart from the search.
        QTest::newRow("no focus") << -1 << QList<int>{-1, 0} << -1;
        QTest::newRow("no indices") << 3 << QList<int>{} << -1;
        QTest::newRow("focus not among them") << 3 << QList<int>{1, 2} << -1;
        QTest::newRow("first") << 1 << QList<int>{1, 2} << 0;
        QTest::newRow("last") << 2 << QList<int>{1, 2} << 1;
        QTest::newRow("twice: the first") << 4 << QList<int>{0, 4, 9, 4} << 1;
    }
    void focusPosition()
    {
        QFETCH(int, focus);
        QFETCH(QList<int>, indices);
        QFETCH(int, position);
        ui::Selection s;
        s.mFocus = focus;
        for (int i : indices)
            s.mIndices.add(i);
        QCOMPARE(s.focusPosition(), position);
    }

    // Only the indices count. The focus 4 is not contained while the list is empty, nor after 1
    // and 3 have been added.
    void containsIgnoresTheFocus()
    {
        ui::Selection s;
        s.mFocus = 4;
        for (int i = -2; i < 6; ++i)
            QVERIFY(!s.contains(i));
        s.mIndices.add(1);
        s.mIndices.add(3);
        QVERIFY(s.contains(1));
        QVERIFY(s.contains(3));
        QVERIFY(!s.contains(4));
        QVERIFY(!s.contains(2));
    }

    void equalityAndCopy()
    {
        const ui::Selection a = selectionOf(1, {1, 2, 3});
        QVERIFY(a == a);
        ui::Selection b = a;
        QVERIFY(b == a);
        QCOMPARE(b.mIndices.count(), 3);
        // Changes the copy alone. If the two shared their storage, a would change as well and they
        // would still compare equal.
        b.mIndices[2] = 4;
        QVERIFY(!(b == a));
        QVERIFY(b != a);
        // Starts with five indices, more than a has, so the assignment must also drop the surplus
        // and end with three.
        ui::Selection c = selectionOf(9, {9, 8, 7, 6, 5});
        c = a;
        QVERIFY(c == a);
        QCOMPARE(c.mIndices.count(), 3);
        // Assigning to itself must keep the contents.
        c = c;
        QVERIFY(c == a);
        // The indices are equal here, so the focus alone makes the difference.
        QVERIFY(!(selectionOf(2, {1, 2}) == selectionOf(1, {1, 2})));
    }
};

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
