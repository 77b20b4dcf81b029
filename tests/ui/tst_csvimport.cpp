/*
 * Drives the CSV import dialog without showing it: each case constructs it on a sample file, finds
 * its child widgets by object name, changes them and reads back the labels, the preview list and
 * options(). Passing default options leaves the format to detection, while filled ones stand for a
 * remembered choice. Widget changes must reach the preview synchronously, because the cases never
 * run the event loop in between.
 */
#include "domain/csvoptions.h"
#include "support/windowsupport.h"
#include "ui/csvimportdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The source directory is compiled in as a string literal, so the samples are found whatever the
// working directory is.
QString dataFile(const char* name)
{
    return QStringLiteral(VARNELLE_SOURCE_DIR "/tests/domain/data/") + QLatin1String(name);
}

QStringList previewOf(ui::CsvImportDialog& dialog)
{
    QStringList keys;
    auto* list = dialog.findChild<QListWidget*>("preview");
    // A missing list yields no keys, so a size check fails instead of crashing.
    for (int i = 0; list && i < list->count(); ++i)
        keys << list->item(i)->text();
    return keys;
}

void choose(ui::CsvImportDialog& dialog, const char* box, int data)
{
    auto* combo = dialog.findChild<QComboBox*>(box);
    // Selects by the stored enum value, so reordering or rewording the entries does no harm. A
    // value that isn't there gives -1, which clears the selection.
    combo->setCurrentIndex(combo->findData(data));
}

} // namespace

class tst_CsvImport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots, so the settings are redirected before the first
    // dialog exists.
    void initTestCase() { QVERIFY(isolateSettings(mSettingsDir.path())); }

    void saysWhatItDetected_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("action logger") << "action.csv"
                                       << "Read as: action logger, fields separated by commas";
        QTest::newRow("event log") << "eventlog.csv"
                                   << "Read as: process-mining event log, fields separated by semicolons";
        QTest::newRow("generic") << "generic.tsv"
                                 << "Read as: generic, columns mapped below, fields separated by tabs";
    }

    void saysWhatItDetected()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        // qPrintable() points into a temporary that lasts until the end of this declaration;
        // dataFile() has copied the name into its result by then.
        ui::CsvImportDialog dialog(dataFile(qPrintable(file)), domain::CsvOptions());
        QCOMPARE(dialog.findChild<QLabel*>("detected")->text(), text);
    }

    void detectsAndPreviews()
    {
        ui::CsvImportDialog dialog(dataFile("action.csv"), domain::CsvOptions());
        QCOMPARE(previewOf(dialog).size(), 6);
        QCOMPARE(previewOf(dialog).at(0), QStringLiteral("Excel | editCell | Sheet1!B"));
        choose(dialog, "preset", int(domain::KeyPreset::Action));
        // The Action preset shortens the key: the third part, Sheet1!B, is dropped.
        QCOMPARE(previewOf(dialog).at(0), QStringLiteral("Excel | editCell"));
        QCOMPARE(dialog.options().mPreset, domain::KeyPreset::Action);
    }

    void mapsAGenericLog()
    {
        ui::CsvImportDialog dialog(dataFile("generic.tsv"), domain::CsvOptions());
        QVERIFY(dialog.findChild<QLabel*>("problem")->text().contains("no key column"));
        choose(dialog, "shape", int(domain::CsvShape::Generic));
        // A plus sign joins columns into one key: the two names come back as a list in options(),
        // and their values appear in the preview joined by " | ". setText() emits textChanged but
        // not textEdited, so the dialog can't rely on the latter.
        dialog.findChild<QLineEdit*>("key")->setText("screen+control");
        auto* recording = dialog.findChild<QComboBox*>("recording");
        // Looked up directly because this box stores strings, while choose() takes an int.
        recording->setCurrentIndex(recording->findData(QStringLiteral("session")));
        QCOMPARE(previewOf(dialog).first(), QStringLiteral("Editor | Save"));
        QVERIFY(dialog.findChild<QLabel*>("problem")->text().isEmpty());
        const domain::CsvOptions options = dialog.options();
        QCOMPARE(options.mKey, QStringList({"screen", "control"}));
        QCOMPARE(options.mRecording, QStringLiteral("session"));
        // Carried in the URL, read back as chosen.
        const QUrl url = ui::CsvImportDialog::urlFor(dataFile("generic.tsv"), options);
        QCOMPARE(url.toLocalFile(), dataFile("generic.tsv"));
        domain::CsvOptions back;
        // The query is passed still percent-encoded, and into default options, so equality below
        // shows that the choices came through the URL.
        QVERIFY(back.fromQuery(url.query(QUrl::FullyEncoded)));
        QVERIFY(back == options);
    }

    void opensWithWhatWasRemembered()
    {
        domain::CsvOptions remembered;
        remembered.mShape = domain::CsvShape::Window;
        remembered.mPreset = domain::KeyPreset::Action;
        // Ten minutes in milliseconds, 600000. The spin box shows whole minutes, so a multiple of
        // 60000 survives the round trip through options().
        remembered.mGapMs = 10 * 60000;
        ui::CsvImportDialog dialog(dataFile("window-type.csv"), remembered);
        QCOMPARE(dialog.findChild<QSpinBox*>("gap")->value(), 10);
        QCOMPARE(previewOf(dialog),
            QStringList({"WINWORD.EXE", "chrome.exe", "WINWORD.EXE", "chrome.exe", "WINWORD.EXE"}));
        QVERIFY(dialog.options() == remembered);
    }

private:
    // A member, so the directory lasts for the whole run and is removed with the test object.
    QTemporaryDir mSettingsDir;
};

QTEST_MAIN(tst_CsvImport)
#include "tst_csvimport.moc"
