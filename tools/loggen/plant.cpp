/*
 * Generates an interaction log with known routines planted in it, and a truth file saying where
 * they landed. A shape becomes a Profile of ranges and chances; Planter draws its routines and
 * users from that once, then writes whole recordings until the requested size is reached. A
 * recording is a series of blocks: perform() turns a routine into slightly varied steps, event()
 * writes each as JSON, an action row or a window row, and the places it returns go to the truth
 * file. All chance comes from one seeded generator, so adding, dropping or moving a single draw
 * changes what follows.
 */
#include "plant.h"

#include "rng.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace loggen {
namespace {

// The routine number stays with its step through swaps and interleaving, so writeRecording() can
// still tell which instance a written event belongs to.
struct Step
{
    int mKey;
    int mRoutine; // -1 for an unrelated event
};

// What a shape changes in how routines are made and performed.
struct Profile
{
    // Each Low and High pair goes to Rng::between(), so both ends can come up. profileOf() fills
    // these fields by position, so a field added or moved here must be followed in its lists.
    int mRoutinesLow;
    int mRoutinesHigh;
    int mLengthLow;
    int mLengthHigh;
    // Must not be smaller than mLengthHigh: makeRoutines() draws until it has enough different
    // keys and would otherwise never finish.
    int mKeyCount; // keys of the interface
    int mMenuKeys; // the first keys are menu items
    int mUsersLow;
    int mUsersHigh;
    int mBlocksLow; // a recording's blocks: an instance or a run of unrelated events
    int mBlocksHigh;
    double mInstanceShare; // of the blocks
    int mUnrelatedLow;
    int mUnrelatedHigh;
    double mOptional = 0; // share of a routine's steps done half the time
    double mSwap = 0; // chance per step of trading places with the next
    bool mAlternate = false; // a user's routines in turn, not at random
    bool mAllRoutines = false; // every user performs every routine
    int mStayLowMs = 200; // between two events
    int mStayHighMs = 1500;
};

Profile profileOf(PlantShape shape)
{
    // The list fills the fields down to mUnrelatedHigh and the rest keep their defaults. Here that
    // gives 6 to 9 routines of 4 to 30 keys, 400 keys with 24 menu items, 3 to 6 users and 5 to 60
    // blocks, three in four of them instances. A shape that assigns a new Profile loses earlier
    // changes, so its flags and stays are set after that.
    Profile p{6, 9, 4, 30, 400, 24, 3, 6, 5, 60, 0.75, 1, 8};
    switch (shape) {
    case PlantShape::Mixed:
        break;
    case PlantShape::Forms:
        p = Profile{1, 2, 10, 20, 120, 0, 1, 1, 20, 60, 0.9, 1, 3};
        p.mAllRoutines = true;
        p.mStayLowMs = 800;
        p.mStayHighMs = 6000;
        break;
    case PlantShape::Alternate:
        // A share of 1.0 always wins, as Rng::unit() stays below 1, so no runs of unrelated events
        // come between the two routines. The noise in perform() can still add single ones.
        p = Profile{2, 2, 5, 12, 120, 0, 1, 1, 20, 60, 1.0, 1, 3};
        p.mAlternate = true;
        p.mAllRoutines = true;
        break;
    case PlantShape::Office:
        p = Profile{15, 25, 3, 7, 180, 12, 1, 1, 20, 80, 0.35, 2, 14};
        p.mAllRoutines = true;
        break;
    case PlantShape::Long:
        p = Profile{3, 5, 20, 30, 400, 24, 2, 4, 5, 30, 0.75, 1, 8};
        break;
    case PlantShape::Users:
        p = Profile{6, 9, 4, 16, 400, 24, 27, 27, 3, 12, 0.7, 1, 8};
        break;
    case PlantShape::Optional:
        p.mOptional = 0.25;
        break;
    case PlantShape::Swapped:
        p.mSwap = 0.15;
        break;
    case PlantShape::Window:
        p = Profile{5, 8, 4, 9, 60, 0, 1, 1, 10, 30, 0.6, 1, 5};
        p.mAllRoutines = true;
        p.mStayLowMs = 3000;
        p.mStayHighMs = 300000;
        break;
    }
    return p;
}

// Indexed by the enum's value, so the order must be that of PlantShape: "long" is at 4, as is
// PlantShape::Long. A new shape needs its name at the same position.
constexpr const char* ShapeNames[]
    = {"mixed", "forms", "alternate", "office", "long", "users", "optional", "swapped", "window"};

// Days since 1970 as a civil date (Hinnant's algorithm).
void civil(long long days, int* year, int* month, int* day)
{
    // Moves day 0 to 1 March of year 0, which puts the leap day at the end of a year. For day
    // 19675: 739143 is in era 5 with doe 8658, yoe 23 and doy 258, so mp is 8 and the result is 14
    // November 2023.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March: 0 to 9 are March to December, while 10 and 11 are January and
    // February, which belong to the next civil year. That is why the year below gains one when the
    // month is at most 2.
    const long long mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(yoe + era * 400 + (*month <= 2));
}

// ms since 1970 as "2023-11-14T22:13:20.000Z", or without the T, the
// fraction and the zone.
std::string timeText(long long ms, bool iso)
{
    // Needs ms at or after 1970, since division and remainder round toward zero. mTime starts in
    // 2023 and only grows.
    const long long seconds = ms / 1000;
    int year = 0;
    int month = 0;
    int day = 0;
    civil(seconds / 86400, &year, &month, &day);
    const long long s = seconds % 86400;
    char buffer[40];
    if (iso)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day,
            int(s / 3600), int(s / 60 % 60), int(s % 60), int(ms % 1000));
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, int(s / 3600),
            int(s / 60 % 60), int(s % 60));
    return buffer;
}

// Spreadsheet letters for a column counted from 0: 0 is A, 25 is Z, 26 is AA. There is no zero
// digit, hence the n - 1 in each round: 26 becomes 27, which gives A and leaves 1, which gives A
// again.
std::string columnName(int n)
{
    std::string name;
    for (++n; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

// Meant for one run(): time, rows, turns and the byte count carry on from recording to recording
// and are not reset. Only mPlace restarts, because the truth file counts places within a
// recording.
class Planter
{
public:
    Planter(const PlantOptions& options, std::FILE* out, std::FILE* truth)
        : mOptions(options)
        , mProfile(profileOf(options.shape))
        , mOut(out)
        , mTruth(truth)
        , mRandom(options.seed * 0x2545f4914f6cdd1dull + 7)
        , mCsv(options.csv)
        , mWindow(options.shape == PlantShape::Window)
    {
        makeRoutines();
    }

    // False as soon as the log cannot be written, or when the last flush of either file fails.
    // Flushing after every recording keeps mText to about one recording, however large the log.
    bool run()
    {
        if (!mCsv)
            mText += '[';
        else if (mWindow)
            mText += "App;Title;Begin;End\n";
        else
            mText += "\"timeStamp\",\"userID\",\"targetApp\",\"eventType\",\"url\",\"content\","
                     "\"target.workbookName\",\"target.sheetName\",\"target.id\",\"target.class\","
                     "\"target.tagName\",\"target.type\",\"target.name\",\"target.value\","
                     "\"target.innerText\",\"target.checked\",\"target.href\",\"target.option\","
                     "\"target.title\",\"target.innerHTML\"\n";
        for (int recording = 0;; ++recording) {
            if (recording > 0 && !mCsv)
                mText += ',';
            writeRecording(recording);
            if (!flush())
                return false;
            // Tested only after a whole recording, so none is cut short. The log may therefore
            // pass the requested size, and a size of 0 still gives one recording.
            if (mWritten >= mOptions.bytes)
                break;
        }
        if (!mCsv)
            mText += "]\n";
        return flush() && std::fflush(mOut) == 0 && std::fflush(mTruth) == 0;
    }

private:
    int keyCount() const { return mProfile.mKeyCount; }

    void makeRoutines()
    {
        const int routines = mRandom.between(mProfile.mRoutinesLow, mProfile.mRoutinesHigh);
        for (int r = 0; r < routines; ++r) {
            const int length = mRandom.between(mProfile.mLengthLow, mProfile.mLengthHigh);
            std::vector<int> keys;
            // A routine's first variant holds no key twice, so a repeat is drawn again.
            while (static_cast<int>(keys.size()) < length) {
                const int key = mRandom.below(keyCount());
                if (std::find(keys.begin(), keys.end(), key) == keys.end())
                    keys.push_back(key);
            }
            std::vector<std::vector<int>> variants{keys};
            const int more = mRandom.between(0, 2);
            for (int v = 0; v < more; ++v) {
                // Each further variant is one step away from the common one: 5, 9, 12 may become
                // 5, 40, 12 or just 5, 12. The new key is not checked against the others, so here
                // a repeat can occur. Lengths start at 3, so removing a step never empties a
                // variant.
                std::vector<int> variant = keys;
                const size_t at = static_cast<size_t>(mRandom.below(length));
                if (mRandom.chance(0.5))
                    variant[at] = mRandom.below(keyCount());
                else
                    variant.erase(variant.begin() + static_cast<long>(at));
                variants.push_back(variant);
            }
            mRoutines.push_back(variants);
            std::vector<char> optional(size_t(length), 0);
            if (mProfile.mOptional > 0) {
                // Never the first or the last: those are what a routine is known by.
                for (int i = 1; i + 1 < length; ++i)
                    optional[size_t(i)] = mRandom.chance(mProfile.mOptional);
            }
            mOptionalSteps.push_back(optional);
        }
        const int users = mRandom.between(mProfile.mUsersLow, mProfile.mUsersHigh);
        for (int u = 0; u < users; ++u) {
            std::vector<int> own;
            for (int r = 0; r < routines; ++r) {
                if (mProfile.mAllRoutines || mRandom.chance(0.6))
                    own.push_back(r);
            }
            // Chance can leave a user without routines, but writeRecording() needs at least one to
            // pick from.
            if (own.empty())
                own.push_back(mRandom.below(routines));
            mUsers.push_back(own);
        }
        mTurn.assign(size_t(users), 0);
        mRows.assign(size_t(routines), 1);
    }

    // An instance as performed: steps changed, left out and added.
    std::vector<Step> perform(int routine)
    {
        const std::vector<std::vector<int>>& variants = mRoutines[static_cast<size_t>(routine)];
        // The first variant is the common one.
        const bool common = !(variants.size() > 1 && mRandom.chance(0.3));
        const std::vector<int>& keys = common
            ? variants.front()
            : variants[static_cast<size_t>(mRandom.between(1, static_cast<int>(variants.size()) - 1))];
        const std::vector<char>& optional = mOptionalSteps[size_t(routine)];
        // Split so that the parts add up to about the whole: with 0.1, a stray event comes before
        // 5% of the steps after the first, 2.5% are left out and 2.5% get a random key. A changed
        // step still counts as the routine's; a stray one carries -1.
        const double noise = mOptions.noise;
        std::vector<Step> steps;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0 && mRandom.chance(noise / 2))
                steps.push_back(Step{mRandom.below(keyCount()), -1});
            if (mRandom.chance(noise / 4))
                continue;
            // The marks are by position in the common variant. In a variant with a step removed,
            // the later positions would point at the wrong steps.
            if (common && optional[i] && mRandom.chance(0.5))
                continue;
            steps.push_back(Step{mRandom.chance(noise / 4) ? mRandom.below(keyCount()) : keys[i], routine});
        }
        if (mProfile.mSwap > 0) {
            for (size_t i = 0; i + 1 < steps.size(); ++i) {
                if (mRandom.chance(mProfile.mSwap)) {
                    std::swap(steps[i], steps[i + 1]);
                    // Skips the step just moved back, so that it goes one place at most: after A
                    // and B trade places in A B C D, the next pair tried is C D.
                    ++i;
                }
            }
        }
        // Noise can leave out everything, yet the interleaving below takes at least one step from
        // the first instance.
        if (steps.empty())
            steps.push_back(Step{keys.front(), routine});
        return steps;
    }

    // Picks one user, fills the recording with blocks, and adds a truth line for an instance once
    // its events have been written and their places are known.
    void writeRecording(int recording)
    {
        const int userIndex = mRandom.below(static_cast<int>(mUsers.size()));
        const std::vector<int>& user = mUsers[static_cast<size_t>(userIndex)];
        mUser = userIndex;
        if (!mCsv) {
            mText += '{';
            mText += "\"recording\":" + std::to_string(recording);
        } else if (recording > 0) {
            // A night between two days' work: the reader splits there.
            mTime += mRandom.between(12, 16) * 3600000LL;
        }
        mPlace = 0;
        const int blocks = mRandom.between(mProfile.mBlocksLow, mProfile.mBlocksHigh);
        struct Instance
        {
            int mRoutine;
            long long mFirst = -1;
            long long mLast = -1;
        };
        for (int b = 0; b < blocks; ++b) {
            if (!mRandom.chance(mProfile.mInstanceShare)) {
                const int unrelated = mRandom.between(mProfile.mUnrelatedLow, mProfile.mUnrelatedHigh);
                for (int k = 0; k < unrelated; ++k)
                    event(mRandom.below(keyCount()), -1);
                continue;
            }
            int routine;
            if (mProfile.mAlternate)
                routine = user[size_t(mTurn[size_t(userIndex)]++ % user.size())];
            else
                routine = user[static_cast<size_t>(mRandom.below(static_cast<int>(user.size())))];
            std::vector<Step> steps = perform(routine);
            std::vector<Instance> instances{Instance{routine}};
            if (mRandom.chance(mOptions.interleave) && mRoutines.size() > 1) {
                // Draws among the other routines by stepping over the current one: with five
                // routines and routine 2, draws 0, 1, 2, 3 become 0, 1, 3, 4. The two must differ,
                // because events are matched to instances by routine number below.
                int other = mRandom.below(static_cast<int>(mRoutines.size()) - 1);
                other += other >= routine;
                const std::vector<Step> second = perform(other);
                std::vector<Step> merged;
                size_t i = 0;
                size_t j = 0;
                // The second starts a little into the first.
                const size_t lead = std::min(steps.size(), static_cast<size_t>(mRandom.between(1, 3)));
                while (i < lead)
                    merged.push_back(steps[i++]);
                while (i < steps.size() || j < second.size()) {
                    // A coin decides between the two until one runs out, and each keeps its own
                    // order. With a lead of 1, A B C and X Y may give A X B Y C.
                    const bool takeFirst = j >= second.size() || (i < steps.size() && mRandom.chance(0.5));
                    merged.push_back(takeFirst ? steps[i++] : second[j++]);
                }
                steps.swap(merged);
                instances.push_back(Instance{other});
            }
            // Raised before the events are written, as actionRow() reads it for the spreadsheet
            // row. It starts at 1 and one is added there, so a routine's first instance works on
            // row 3 and the second on row 4.
            for (Instance& instance : instances)
                ++mRows[size_t(instance.mRoutine)];
            for (const Step& step : steps) {
                const long long place = event(step.mKey, step.mRoutine);
                for (Instance& instance : instances) {
                    // Strays carry -1 and match no instance, so they take up places but never set
                    // an instance's first or last event.
                    if (instance.mRoutine == step.mRoutine) {
                        if (instance.mFirst < 0)
                            instance.mFirst = place;
                        instance.mLast = place;
                    }
                }
            }
            for (const Instance& instance : instances) {
                // Still -1 if only strays were left of the routine; such an instance gets no truth
                // line.
                if (instance.mFirst >= 0) {
                    std::fprintf(mTruth, "%d\t%d\t%lld\t%lld\n", instance.mRoutine, recording,
                        instance.mFirst, instance.mLast);
                }
            }
            // Now and then a pause of minutes, which must not split anything.
            mTime += mRandom.chance(0.1) ? mRandom.between(60000, 900000) : mRandom.between(500, 5000);
        }
        if (!mCsv) {
            mText += '}';
            if (mOptions.pretty)
                mText += '\n';
        }
        // The last window must be closed before the next recording adds its night to mTime, or the
        // stay would last until morning.
        closeWindow();
    }

    // Writes a key's press; its place among the recording's events.
    long long event(int key, int routine)
    {
        const bool menu = key < mProfile.mMenuKeys;
        if (mWindow) {
            // Now and then a long stay in one window: read, written, thought over.
            mTime += mRandom.chance(0.05) ? mRandom.between(2700000, 6000000)
                                          : mRandom.between(mProfile.mStayLowMs, mProfile.mStayHighMs);
        } else {
            mTime += mRandom.between(mProfile.mStayLowMs, mProfile.mStayHighMs);
        }
        // The place is that of the press. A release takes the next one, so after a press at 7 with
        // its release at 8 the next event is 9, and the truth file names 7.
        const long long place = mPlace++;
        if (mCsv) {
            if (mWindow)
                windowRow(key);
            else
                actionRow(key, routine);
            return place;
        }
        write(menu ? "menu" : "down", key);
        if (!menu && mRandom.chance(0.2)) {
            mTime += mRandom.between(40, 150);
            ++mPlace;
            write("up", key);
        }
        return place;
    }

    void write(const char* gesture, int key)
    {
        // The comma can come first because "recording" already opened the object. Names such as
        // "down" repeat within that object, so a reader has to take its members one by one in
        // order, not look them up by name.
        mText += ",";
        if (mOptions.pretty)
            mText += "\n  ";
        mText += '"';
        mText += gesture;
        mText += "\":[";
        mText += std::to_string(mTime);
        mText += ",\"";
        mText += key < mProfile.mMenuKeys ? "Menu " : "Key ";
        mText += std::to_string(key);
        mText += "\",";
        // Lays the keys out in rows of 20, so a key is at the same point every time: key 45 is in
        // column 5 of row 2, at 195, 56.
        mText += std::to_string(10 + 37 * (key % 20));
        mText += ',';
        mText += std::to_string(10 + 23 * (key / 20));
        mText += ']';
    }

    // Quotes the value the CSV way, doubling the quotes inside it, so "urgent" 5 is written as
    // """urgent"" 5". Commas and line ends stay as they are, so one row can span several lines.
    void field(const std::string& value, bool last = false)
    {
        mText += '"';
        for (const char c : value) {
            if (c == '"')
                mText += '"';
            mText += c;
        }
        mText += last ? "\"\n" : "\",";
    }

    // Words and numbers that differ from one instance to the next, with the
    // commas, quotes and line ends that typed text holds.
    std::string typed()
    {
        static const char* const words[] = {"Smith", "Jones, A.", "Müller", "42 Elm St", "\"urgent\"",
            "line one\nline two", "O'Brien", "1200.50", "n/a", "Zoë"};
        return std::string(words[mRandom.below(10)]) + ' ' + std::to_string(mRandom.below(100000));
    }

    // The columns of an action logger's row, those a control leaves empty
    // empty.
    struct ActionFields
    {
        std::string app;
        std::string event;
        std::string url;
        std::string content;
        std::string workbook;
        std::string sheet;
        std::string id;
        std::string cssClass;
        std::string tag;
        std::string type;
        std::string name;
        std::string value;
        std::string innerText;
        std::string checked;
        std::string href;
        std::string option;
        std::string title;
        std::string innerHtml;
    };

    // One action logger row. A key stands for one control: a spreadsheet's
    // column or a page's field, button, link, list or box.
    void actionRow(int key, int routine)
    {
        ActionFields f;
        // The spreadsheet's row of the record being worked on.
        const int row = routine >= 0 ? mRows[size_t(routine)] + 1 : mRandom.between(2, 500);
        // A third of the keys are cells and the rest page controls. The choice rests on the key
        // alone, so a key stays the same control throughout the log.
        if (key % 3 == 0)
            sheetAction(key, row, f);
        else
            pageAction(key, f);
        // These calls must keep the order and number of the columns in the header that run()
        // writes; an empty field still needs its call.
        field(timeText(mTime, true));
        field("user" + std::to_string(mUser));
        field(f.app);
        field(f.event);
        field(f.url);
        field(f.content);
        field(f.workbook);
        field(f.sheet);
        field(f.id);
        field(f.cssClass);
        field(f.tag);
        field(f.type);
        field(f.name);
        field(f.value);
        field(f.innerText);
        field(f.checked);
        field(f.href);
        field(f.option);
        field(f.title);
        field(f.innerHtml, true);
    }

    // A spreadsheet's cell of the record's row.
    void sheetAction(int key, int row, ActionFields& f)
    {
        static const char* const events[] = {"copyCell", "editCell", "getCell", "selectCell", "paste"};
        // Splits the key into event, sheet and column, so that no two keys share all three. Key 81
        // gives e = 27: event 2 is getCell, 27 / 5 is odd and so Sheet2, and 27 / 10 is column C.
        const int e = key / 3;
        f.app = "Excel";
        f.event = events[e % 5];
        f.workbook = "records.xlsx";
        f.sheet = e / 5 % 2 ? "Sheet2" : "Sheet1";
        f.id = columnName(e / 10) + std::to_string(row);
        if (f.event != "selectCell" && f.event != "getCell")
            f.content = typed();
    }

    // A page's control.
    void pageAction(int key, ActionFields& f)
    {
        f.app = "Chrome";
        f.url = "https://forms.example/page" + std::to_string(key % 7)
            + "?record=" + std::to_string(mRandom.below(1000000));
        const std::string k = std::to_string(key);
        // Ids that people gave, words rather than numbers.
        std::string word = columnName(key);
        for (char& c : word)
            c = char(c - 'A' + 'a');
        // Frameworks give some controls ids that change with every page.
        const std::string generated = "ember" + std::to_string(mRandom.between(1000, 99999));
        switch (key % 6) {
        case 1:
            f.event = "clickTextField";
            f.tag = "INPUT";
            f.type = "text";
            f.name = "field" + k;
            f.id = generated;
            f.cssClass = "form-control";
            break;
        case 2:
            f.event = "changeField";
            f.tag = "INPUT";
            f.type = "text";
            f.name = "field" + k;
            f.id = generated;
            f.value = typed();
            f.content = f.value;
            f.cssClass = "form-control";
            break;
        case 4:
            f.event = "clickButton";
            f.tag = "BUTTON";
            f.type = "submit";
            // Every other button has a changing id: key 4 gets a generated one, key 10 the steady
            // "btn-k". The text "Save k" stays the same in both cases, while the number in the
            // inner HTML is always new.
            f.id = key % 4 == 0 ? generated : "btn-" + word;
            f.innerText = "Save " + word;
            f.innerHtml = "<span class=\"label\">Save " + word + "</span><i data-t=\""
                + std::to_string(mRandom.below(1000000)) + "\"></i>";
            f.cssClass = "btn btn-primary";
            break;
        case 5:
            f.event = "clickLink";
            f.tag = "A";
            f.id = "link-" + word;
            f.href = "https://forms.example/item/" + std::to_string(mRandom.below(1000000));
            f.innerText = typed();
            f.title = "Open " + k;
            break;
        default:
            if (key % 2) {
                f.event = "clickCheckbox";
                f.tag = "INPUT";
                f.type = "checkbox";
                f.name = "check" + k;
                f.checked = mRandom.chance(0.5) ? "true" : "false";
            } else {
                f.event = "selectOptions";
                f.tag = "SELECT";
                f.name = "choice" + k;
                f.option = "Option " + std::to_string(mRandom.between(1, 5));
                f.value = f.option;
            }
            break;
        }
    }

    // A window tracker writes a row when the next window takes the focus.
    void windowRow(int key)
    {
        // A row needs its end time, so it is written only when the next window opens or the
        // recording ends. Each event still gives one row in order, which keeps the places in the
        // truth file equal to the row's place in the recording.
        closeWindow();
        static const char* const apps[]
            = {"OUTLOOK.EXE", "EXCEL.EXE", "chrome.exe", "WINWORD.EXE", "Teams.exe", "explorer.exe"};
        mWindowApp = apps[key % 6];
        mWindowTitle = "Window " + std::to_string(key) + " - " + mWindowApp;
        mWindowBegin = mTime;
        mWindowOpen = true;
    }

    // Does nothing when no window is open, so writeRecording() can call it for the other formats
    // and before the first window as well.
    void closeWindow()
    {
        if (!mWindowOpen)
            return;
        // Ends a second before the next window begins: a stay of 3000 ms is written as 2000. The
        // lower bound serves a window opened by the recording's last event, when mTime may not
        // have moved since and the end would fall before the beginning.
        mText += mWindowApp + ';' + mWindowTitle + ';' + timeText(mWindowBegin, false) + ';'
            + timeText(std::max(mWindowBegin + 1000, mTime - 1000), false) + '\n';
        mWindowOpen = false;
    }

    // mWritten counts the header and brackets too, as they go through the same buffer. After a
    // failed write the text is kept and run() gives up.
    bool flush()
    {
        if (!mText.empty() && std::fwrite(mText.data(), 1, mText.size(), mOut) != mText.size())
            return false;
        mWritten += mText.size();
        mText.clear();
        return true;
    }

    const PlantOptions mOptions;
    const Profile mProfile;
    std::FILE* mOut;
    std::FILE* mTruth;
    Rng mRandom;
    const bool mCsv;
    const bool mWindow;
    std::vector<std::vector<std::vector<int>>> mRoutines; // variants, the common one first
    std::vector<std::vector<char>> mOptionalSteps; // per routine, of its common variant
    std::vector<std::vector<int>> mUsers; // the routines each performs
    std::vector<size_t> mTurn; // per user, the next routine when they take turns
    std::vector<int> mRows; // per routine, the instances begun
    std::string mText;
    std::uint64_t mWritten = 0;
    // A fixed start in place of the clock, so that the same options give the same times.
    long long mTime = 1700000000000;
    long long mPlace = 0;
    int mUser = 0;
    bool mWindowOpen = false;
    std::string mWindowApp;
    std::string mWindowTitle;
    long long mWindowBegin = 0;
};

} // namespace

// On an unknown name *shape is left as it was. The comparison is exact, including case.
bool parseShape(const char* name, PlantShape* shape)
{
    for (size_t i = 0; i < sizeof ShapeNames / sizeof *ShapeNames; ++i) {
        if (std::strcmp(name, ShapeNames[i]) == 0) {
            *shape = PlantShape(i);
            return true;
        }
    }
    return false;
}

const char* shapeName(PlantShape shape)
{
    return ShapeNames[size_t(shape)];
}

// Both files must be open for writing and stay open afterwards; closing them is left to the
// caller. After false, either may hold part of its output.
bool plant(const PlantOptions& options, std::FILE* out, std::FILE* truth)
{
    Planter planter(options, out, truth);
    return planter.run();
}

} // namespace loggen
