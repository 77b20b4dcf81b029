/*
 * Builds the help windows: a legend that runs the real leaf view on a small made-up nest, and
 * plain windows of rich text with the functions that write their HTML. The legend fills its nest,
 * turns it into leaves in its own shared state, then sets a selection, so the view draws it as it
 * would a loaded log. Both kinds of window close on Escape through the same helper.
 */
#include "ui/helpwindows.h"

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/pattern.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/viewassembly.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>

#include <vector>

namespace ui {

namespace {

// One made-up key. Each inner list of mPatterns is a routine written as positions in the legend's
// list, and mCount is given to every one of them.
struct LegendKey
{
    const char* mKey;
    int mGesture;
    QPointF mAt;
    std::vector<std::vector<int>> mPatterns;
    int mCount;
};

// The legend's keys; indices are positions in this list.
const std::vector<LegendKey>& legendKeys()
{
    // Order matters: {2, 3, 2} runs from "focus" to "selected" and back, and the window's
    // constructor selects 2 and 3 by number. A row put in before them shifts both.
    static const std::vector<LegendKey> keys{
        {"File", domain::GestureMenu, {0, 0}, {}, 0},
        {"Edit", domain::GestureMenu, {0, 0}, {}, 0},
        {"focus", domain::GestureDown, {40, 110}, {{2, 3, 2}}, 3},
        {"selected", domain::GestureDown, {200, 40}, {{3, 4, 3}}, 1},
        {"used often", domain::GestureDown, {340, 130}, {{4, 5, 4}, {4, 3, 4}}, 9},
        {"used less", domain::GestureDown, {250, 190}, {{5, 4, 5}}, 0},
        {"no routines", domain::GestureDown, {90, 200}, {}, 0},
    };
    return keys;
}

// The shortcut is a child of the window and goes with it. It takes Escape before the focused
// widget does, so in the legend the key closes the window instead of clearing the selection.
void closeOnEscape(QWidget* window)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace

LegendWindow::LegendWindow(const Look* look, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , mShared(nullptr)
{
    setObjectName(QStringLiteral("legend"));
    setWindowTitle(tr("How to Read the Map"));
    setStyleSheet(WindowStyleSheet);
    const std::vector<LegendKey>& keys = legendKeys();
    // Sized first, so that the loop finds a branch at each position it fills.
    mNest.resize(static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        domain::Branch* branch = mNest.branch(static_cast<int>(i));
        branch->mKey = QString::fromLatin1(keys[i].mKey);
        branch->mGesture = keys[i].mGesture;
        branch->mRect = QRectF(keys[i].mAt, QSizeF(1, 1));
        // "used often" gets two routines with a count of 9 each, "no routines" gets none. The
        // steps point into the static list, which outlives the window.
        for (const std::vector<int>& steps : keys[i].mPatterns)
            branch->addPattern(
                domain::StepSpan(steps.data(), static_cast<int>(steps.size())), keys[i].mCount);
    }

    // Made without a parent; setLayout below makes it a child of this window. It works on this
    // window's own shared state, so clicks here leave the main map alone.
    mView = new LeafView(look, &mShared, nullptr);
    mView->setFixedSize(460, 250);
    mView->setLabelsShown(true);
    // Nothing here is a log: no drops.
    mView->setAcceptDrops(false);
    // Connected before the selection is set, so the view hears of it.
    connect(&mShared, &Shared::onSelectionChanged, mView, &LeafView::selectionChanged);
    rebuildLeaves(mNest, mShared, mView);
    Selection selection;
    // The focus is also one of the selected indices; 3 is selected without it, so both outlines
    // are on show.
    selection.mFocus = 2;
    selection.mIndices.add(2);
    selection.mIndices.add(3);
    mShared.setSelection(selection);

    auto* text = new QLabel(nullptr);
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setText(tr("<p>Each <b>disc</b> is a key, where it was pressed; <b>menu keys</b> sit on a row of "
                     "their own along the top, pink while they start no routine. The more routines start "
                     "at a key and the more often they were seen, the <b>darker</b> its disc.</p>"
                     "<p>A black outline marks a <b>selected</b> key; the green one is the <b>focus</b>, "
                     "whose routines the lower bar steps through.</p>"
                     "<p>Grey <b>curves</b> are routines, each bending to the left of its way. The routine "
                     "on show is black, with green <b>arrowheads</b> where it enters a key.</p>"
                     "<p>Keys that the find field matches get an orange ring.</p>"
                     "<p>A CSV log that gives no screen positions has its keys placed on a "
                     "<b>grid</b>: one block per application, its keys in the order they first came.</p>"));
    auto* column = new QVBoxLayout(nullptr);
    column->addWidget(mView, 0, Qt::AlignHCenter);
    column->addWidget(text, 1);
    setLayout(column);
    setFixedWidth(500);
    closeOnEscape(this);
}

LegendWindow::~LegendWindow()
{
    // Left to the QWidget destructor, the view would go only after mShared, which it points to,
    // had been destroyed.
    delete mView;
    mView = nullptr;
}

QString keysHelpText()
{
    const char* const rows[][2] = {
        {"Click, drag", "select a key, or every key in a rectangle"},
        {"Wheel, Ctrl+Wheel", "zoom in or out where the mouse points"},
        {"Middle drag, Space+drag", "move the map"},
        {"Ctrl++, Ctrl+-", "zoom in or out a step"},
        {"Ctrl+0", "show the whole log"},
        {"Ctrl+F", "find keys by name; Enter selects them, Escape closes"},
        {"Ctrl+Z, Ctrl+Shift+Z", "the selection before, or after"},
        {"Left, Right", "the focus key's previous or next routine"},
        {"Up, Down", "the focus to the previous or next selected key"},
        {"Escape", "clear the selection"},
        {"Ctrl+R", "the routines window"},
        {"F5", "read the log on show again"},
        {"Ctrl+O", "open a log"},
        {"Ctrl+Q", "quit"},
    };
    QString html = QStringLiteral("<table cellspacing='6'>");
    // Both texts go into one arg call, so a marker inside the first is not filled by the second.
    for (const auto& row : rows)
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QObject::tr(row[0]).toHtmlEscaped(), QObject::tr(row[1]).toHtmlEscaped());
    html += QStringLiteral("</table><p>The keys of the map work with the map focused: click it "
                           "first.</p>");
    return html;
}

QString aboutText()
{
    // The first Qt version is the one compiled against, the second the one loaded at run time;
    // they can differ.
    return QObject::tr("<p><b>Varnelle</b> %1</p>"
                       "<p>A viewer for logs of user-interface events: it finds the routines a user "
                       "repeated and draws them as a map.</p>"
                       "<p>Built with Qt %2, running on Qt %3.</p>"
                       "<p>Licence: no licence has been granted yet; all rights are reserved by its "
                       "authors.</p>")
        .arg(QStringLiteral(VARNELLE_VERSION), QStringLiteral(QT_VERSION_STR),
            QString::fromLatin1(qVersion()));
}

// Returned hidden, for the caller to show. The text is read as HTML, so plain text must be escaped
// beforehand.
QWidget* makeTextWindow(const QString& title, const QString& text, QWidget* parent)
{
    auto* window = new QWidget(parent, Qt::Window);
    window->setWindowTitle(title);
    auto* label = new QLabel(nullptr);
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* column = new QVBoxLayout(nullptr);
    column->addWidget(label);
    window->setLayout(column);
    window->setMinimumWidth(420);
    closeOnEscape(window);
    return window;
}

} // namespace ui
