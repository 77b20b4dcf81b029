#pragma once

// For tests of the main window: a settings store of the test's own, the
// last-file entry the window keeps in it, and its menu actions by their texts.

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QUrl>

#include <functional>
#include <utility>

const char* const LastFileKey = "last-file";

// Sends QSettings and QStandardPaths into dir, never the user's own store,
// under the program's names. True when QSettings now writes below dir.
inline bool isolateSettings(const QString& dir)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    QCoreApplication::setOrganizationName("Morrowfen");
    QCoreApplication::setApplicationName("Varnelle");
    return QSettings().fileName().startsWith(dir);
}

inline void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

inline QUrl lastFile()
{
    return QSettings().value(LastFileKey, QUrl()).toUrl();
}

// The window saves the entry on its own time.
inline bool waitForLastFile(const QUrl& url, int waitMs = 120000)
{
    return QTest::qWaitFor([&] { return lastFile() == url; }, waitMs);
}

inline QAction* menuAction(QMainWindow& win, const QString& menu, const QString& action)
{
    for (QAction* top : win.menuBar()->actions()) {
        if (top->text() != menu || !top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == action)
                return item;
        }
    }
    return nullptr;
}

// Runs step over and over while a command's modal dialogs run their own
// loops, so that it can answer them from inside. Through posted events, not
// a timer: on a loaded machine Qt runs timers at idle priority, and a file
// dialog's folder model posts enough to starve them for minutes.
class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(std::function<void()> step)
        : mStep(std::move(step))
    {
        post();
    }
    void stop() { mStopped = true; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (!mStopped) {
            mStep();
            post();
        }
        return true;
    }

private:
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority); }

    std::function<void()> mStep;
    bool mStopped = false;
};
