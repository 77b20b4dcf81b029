#pragma once

#include "domain/csvoptions.h"

#include <QDialog>
#include <QString>
#include <QUrl>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QVBoxLayout;

namespace ui {

// Asks how a CSV log is to be read before it is loaded: its shape (as
// detected, or chosen), what makes a key, the columns of a generic log and
// where recordings split, with the keys of its first rows as they would be.
// What it says is carried in the URL's query, so the remembered last file
// keeps it and no setting of its own is needed.
class CsvImportDialog : public QDialog
{
    Q_OBJECT

public:
    CsvImportDialog(const QString& path, const domain::CsvOptions& options, QWidget* parent = nullptr);

    domain::CsvOptions options() const;
    // The file's URL with the options as its query.
    static QUrl urlFor(const QString& path, const domain::CsvOptions& options);
    // Whether the file is to be read as CSV and so wants this dialog.
    static bool wants(const QString& path);

    static constexpr int PreviewRows = 20;

private:
    void addFormatRows(QFormLayout* form, const domain::CsvOptions& options);
    void addColumnRows(QFormLayout* form, const domain::CsvOptions& options);
    void addPreview(QVBoxLayout* column);
    void refresh();

    QString mPath;
    QLabel* mDetected = nullptr;
    QComboBox* mShape = nullptr;
    QComboBox* mPreset = nullptr;
    QComboBox* mRecording = nullptr;
    QComboBox* mTime = nullptr;
    QLineEdit* mKey = nullptr;
    QComboBox* mX = nullptr;
    QComboBox* mY = nullptr;
    QComboBox* mGesture = nullptr;
    QSpinBox* mGap = nullptr;
    QListWidget* mPreview = nullptr;
    QLabel* mProblem = nullptr;
};

} // namespace ui
