/*
 * Lets the user choose how a CSV log is read and shows at once what the choice yields. The
 * constructor fills the controls from the given options, connects them and runs refresh, and each
 * later change runs it again. There options() gathers the state of the controls, the reader
 * previews the file with it, and the labels and the list show the outcome. The controls themselves
 * hold the settings; no second copy is kept in step with them. urlFor packs options into the query
 * of a file URL.
 */
#include "ui/csvimportdialog.h"

#include "domain/csvlogreader.h"
#include "domain/logloader.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace ui {

namespace {

QString shapeText(domain::CsvShape shape)
{
    switch (shape) {
    case domain::CsvShape::Action:
        return QObject::tr("action logger");
    case domain::CsvShape::EventLog:
        return QObject::tr("process-mining event log");
    case domain::CsvShape::Window:
        return QObject::tr("window tracker");
    case domain::CsvShape::Generic:
        return QObject::tr("generic, columns mapped below");
    // Auto names no layout of its own and shares the text used for a value outside the list.
    case domain::CsvShape::Auto:
        break;
    }
    return QObject::tr("as detected");
}

// In words: a bare "," or ";" at the end of the line reads as punctuation.
QString delimiterText(char delimiter)
{
    switch (delimiter) {
    case '\t':
        return QObject::tr("tabs");
    case ',':
        return QObject::tr("commas");
    case ';':
        return QObject::tr("semicolons");
    }
    return QStringLiteral("\"%1\"").arg(QLatin1Char(delimiter));
}

void fillColumns(QComboBox* box, const QStringList& header, const QString& chosen)
{
    box->clear();
    box->addItem(QObject::tr("(none)"), QString());
    for (const QString& name : header)
        box->addItem(name, name);
    // A column that the options name but this file's header lacks is not found, and the box falls
    // back to its first entry, (none).
    const int at = box->findData(chosen);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

} // namespace

CsvImportDialog::CsvImportDialog(const QString& path, const domain::CsvOptions& options, QWidget* parent)
    : QDialog(parent)
    , mPath(path)
{
    setWindowTitle(tr("Read CSV Log"));
    auto* column = new QVBoxLayout(this);
    mDetected = new QLabel(this);
    mDetected->setObjectName(QStringLiteral("detected"));
    column->addWidget(mDetected);

    auto* form = new QFormLayout();
    addFormatRows(form, options);
    addColumnRows(form, options);
    column->addLayout(form);
    addPreview(column);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // Connected only after the controls have their starting values, so filling them runs no
    // preview; the call of refresh below does the first. The add methods must have run by now, as
    // they create these widgets.
    for (QComboBox* box : {mShape, mPreset, mRecording, mTime, mX, mY, mGesture})
        connect(box, &QComboBox::currentIndexChanged, this, &CsvImportDialog::refresh);
    connect(mKey, &QLineEdit::textChanged, this, &CsvImportDialog::refresh);
    connect(mGap, &QSpinBox::valueChanged, this, &CsvImportDialog::refresh);
    refresh();
}

void CsvImportDialog::addFormatRows(QFormLayout* form, const domain::CsvOptions& options)
{
    mShape = new QComboBox(this);
    mShape->setObjectName(QStringLiteral("shape"));
    for (const domain::CsvShape shape : {domain::CsvShape::Auto, domain::CsvShape::Action,
             domain::CsvShape::EventLog, domain::CsvShape::Window, domain::CsvShape::Generic})
        mShape->addItem(shapeText(shape), int(shape));
    // Options with a column mapping open as Generic whatever their mShape says, because options()
    // hands a mapping back for that shape alone.
    mShape->setCurrentIndex(
        mShape->findData(int(options.hasMapping() ? domain::CsvShape::Generic : options.mShape)));
    form->addRow(tr("Format"), mShape);

    mPreset = new QComboBox(this);
    mPreset->setObjectName(QStringLiteral("preset"));
    mPreset->addItem(tr("the format's own"), int(domain::KeyPreset::Default));
    mPreset->addItem(
        tr("application and action (a window tracker: application alone)"), int(domain::KeyPreset::Action));
    mPreset->addItem(tr("application and target"), int(domain::KeyPreset::Element));
    mPreset->addItem(tr("application, action and target"), int(domain::KeyPreset::ElementAction));
    mPreset->setCurrentIndex(mPreset->findData(int(options.mPreset)));
    form->addRow(tr("Key"), mPreset);
}

void CsvImportDialog::addColumnRows(QFormLayout* form, const domain::CsvOptions& options)
{
    // The header, for the mapping's choices.
    QStringList header;
    {
        // Zero rows are asked for, as only the header is needed here. A file that does not open
        // leaves the header empty, so the boxes offer nothing but (none), and refresh shows the
        // reason.
        QFile file(mPath);
        if (file.open(QIODevice::ReadOnly))
            header = domain::CsvLogReader::preview(&file, domain::CsvOptions(), 0).mHeader;
    }
    const auto columnBox = [&](const char* name, const QString& chosen) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        fillColumns(box, header, chosen);
        return box;
    };
    mRecording = columnBox("recording", options.mRecording);
    mTime = columnBox("time", options.mTime);
    mX = columnBox("x", options.mX);
    mY = columnBox("y", options.mY);
    mGesture = columnBox("gesture", options.mGesture);
    mKey = new QLineEdit(options.mKey.join(QLatin1Char('+')), this);
    mKey->setObjectName(QStringLiteral("key"));
    mKey->setPlaceholderText(tr("COLUMN+COLUMN"));
    form->addRow(tr("Key columns"), mKey);
    form->addRow(tr("Recording column"), mRecording);
    form->addRow(tr("Time column"), mTime);
    form->addRow(tr("x column"), mX);
    form->addRow(tr("y column"), mY);
    form->addRow(tr("Gesture column"), mGesture);

    mGap = new QSpinBox(this);
    mGap->setObjectName(QStringLiteral("gap"));
    mGap->setRange(0, 100000);
    mGap->setSuffix(tr(" min"));
    mGap->setSpecialValueText(tr("never"));
    // The box counts whole minutes: 1800000 ms shows as 30, and options() turns that back into
    // 1800000. A value of 0 shows as "never".
    mGap->setValue(int(options.mGapMs / 60000));
    form->addRow(tr("Without a recording column, split after a pause of"), mGap);
}

void CsvImportDialog::addPreview(QVBoxLayout* column)
{
    column->addWidget(new QLabel(tr("The first rows' keys:"), this));
    mPreview = new QListWidget(this);
    mPreview->setObjectName(QStringLiteral("preview"));
    column->addWidget(mPreview);
    auto* legend = new QLabel(
        tr("Keys without a position on screen are placed on a grid: one block per application."), this);
    legend->setWordWrap(true);
    column->addWidget(legend);
    mProblem = new QLabel(this);
    mProblem->setObjectName(QStringLiteral("problem"));
    mProblem->setWordWrap(true);
    column->addWidget(mProblem);
}

domain::CsvOptions CsvImportDialog::options() const
{
    domain::CsvOptions options;
    options.mShape = domain::CsvShape(mShape->currentData().toInt());
    options.mPreset = domain::KeyPreset(mPreset->currentData().toInt());
    options.mGapMs = qint64(mGap->value()) * 60000;
    // The mapping controls keep their contents while disabled, so they are read for the generic
    // shape only; another shape leaves these fields at their defaults.
    if (options.mShape == domain::CsvShape::Generic) {
        options.mRecording = mRecording->currentData().toString();
        options.mTime = mTime->currentData().toString();
        options.mX = mX->currentData().toString();
        options.mY = mY->currentData().toString();
        options.mGesture = mGesture->currentData().toString();
        // Empty parts are dropped and blanks trimmed: "app + action+" gives app and action.
        for (const QString& part : mKey->text().split(QLatin1Char('+'), Qt::SkipEmptyParts))
            options.mKey << part.trimmed();
    }
    // Set when the loader would not take the file for CSV by itself. wants opens the file anew on
    // each call, so each refresh does too.
    options.mForce = !wants(mPath);
    return options;
}

void CsvImportDialog::refresh()
{
    const bool generic = mShape->currentData().toInt() == int(domain::CsvShape::Generic);
    for (QWidget* w : std::initializer_list<QWidget*>{mRecording, mTime, mX, mY, mGesture, mKey})
        w->setEnabled(generic);
    // Cleared before the file is opened, so a failure leaves no keys of an earlier preview beside
    // its message.
    mPreview->clear();
    QFile file(mPath);
    if (!file.open(QIODevice::ReadOnly)) {
        mProblem->setText(tr("Cannot open %1: %2").arg(QFileInfo(mPath).fileName(), file.errorString()));
        return;
    }
    const domain::CsvLogReader::Preview preview
        = domain::CsvLogReader::preview(&file, options(), PreviewRows);
    mDetected->setText(tr("Read as: %1, fields separated by %2")
                           .arg(shapeText(preview.mShape), delimiterText(preview.mDelimiter)));
    mPreview->addItems(preview.mKeys);
    // Set after each preview, which also replaces the message of an earlier failure to open.
    mProblem->setText(preview.mError);
}

QUrl CsvImportDialog::urlFor(const QString& path, const domain::CsvOptions& options)
{
    QUrl url = QUrl::fromLocalFile(path);
    const QString query = options.toQuery();
    // Without a query the plain file URL is returned. StrictMode takes the text as already encoded
    // and does not repair it, so a malformed query makes the URL invalid.
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    return url;
}

bool CsvImportDialog::wants(const QString& path)
{
    domain::LoadControl control;
    control.mName = path;
    QFile file(path);
    // A file that cannot be opened is judged with no content, which leaves the name in control to
    // go by.
    if (!file.open(QIODevice::ReadOnly))
        return domain::LogLoader::isCsv(QByteArray(), control);
    // At most 16384 bytes are read, so the check costs no more for a huge log.
    return domain::LogLoader::isCsv(file.read(16 * 1024), control);
}

} // namespace ui
