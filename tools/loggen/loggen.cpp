/*
 * Makes up a log of users who repeat routines on an office program's keys. The constructor picks
 * the keys and then the users, and run() appends whole recordings until the size is reached. All
 * choices come from one seeded generator, so the order of the draws is part of the output: adding,
 * dropping or moving one changes what follows. Text gathers in mBuffer, which flush() hands to the
 * stream, and a failed write is remembered in mOk and ends the run.
 */
#include "loggen.h"

#include "rng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace loggen {
namespace {

// The values index the name tables in event() and csvRow(), which must keep this order.
enum Gesture { Down, Up, Menu };

struct Key
{
    // Copied into JSON and CSV as it stands, so a name must hold no quote, backslash or comma.
    std::string name;
    int x; // tenths of a pixel
    int y;
    bool menu;
};

// The interface of an office program: a menu row, a toolbar, a side panel
// and an on-screen keyboard.
std::vector<Key> allKeys()
{
    // The menus must come first, at least four of them, because pickKeys() takes the first four
    // entries as the menus that are always present. The lists below give 92 keys together.
    std::vector<Key> keys;
    const char* menus[] = {"File", "Edit", "View", "Insert", "Format", "Tools", "Window", "Help"};
    int i = 0;
    for (const char* name : menus)
        keys.push_back({name, (10 + 64 * i++) * 10, 50, true});
    const char* toolbar[] = {"New", "Open", "Save", "Print", "Undo", "Redo", "Cut", "Copy", "Paste", "Find",
        "Replace", "Bold", "Italic", "Underline", "Left", "Center", "Right", "Justify", "Bullets", "Indent",
        "Outdent", "Zoom +", "Zoom -", "Table", "Image", "Link", "Comment", "Spelling", "Close", "Next",
        "Previous", "Größe", "Colour", "Styles"};
    i = 0;
    for (const char* name : toolbar) {
        // Rows of 17 buttons: number 20 falls in column 3 of row 1, at x = 12 + 36 * 3 = 120 and y
        // = 40 + 34 = 74 pixels, stored as 1200 and 740.
        keys.push_back({name, (12 + 36 * (i % 17)) * 10, (40 + 34 * (i / 17)) * 10, false});
        ++i;
    }
    const char* panel[] = {"Outline", "Pages", "Notes", "Track changes", "Accept", "Reject"};
    i = 0;
    for (const char* name : panel)
        keys.push_back({name, 6400, (140 + 48 * i++) * 10, false});
    const char* rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    for (int row = 0; row < 4; ++row) {
        const std::string letters = rows[row];
        // Letters are cut out byte by byte, so these rows must stay ASCII. Keys of more than one
        // byte, such as "Ü", belong in the list of whole names below.
        for (std::size_t col = 0; col < letters.size(); ++col)
            keys.push_back({letters.substr(col, 1), (40 + 18 * row + 44 * static_cast<int>(col)) * 10,
                (420 + 44 * row) * 10, false});
    }
    const char* special[] = {"Esc", "Tab", "Shift", "Space", "Enter", "Backspace", "€", "Ü"};
    i = 0;
    for (const char* name : special)
        keys.push_back({name, (40 + 60 * i++) * 10, 6000, false});
    return keys;
}

class Generator
{
public:
    Generator(const Options& options, std::FILE* out)
        : mOptions(options)
        , mOut(out)
        , mRng(options.seed)
    {
        // The size is tested only after a batch of events, so the buffer passes BufferSize a
        // little before it is emptied. The extra room takes up much of that; beyond it the string
        // simply grows.
        mBuffer.reserve(BufferSize + 4096);
        // Must come before makeUsers(), whose routines are indices into the keys chosen here.
        pickKeys();
        makeUsers();
    }

    bool run()
    {
        mBuffer += mOptions.csv ? "recording,time,gesture,key,x,y\n" : "[";
        for (int session = 1;; ++session) {
            if (session > 1 && !mOptions.csv)
                mBuffer += ',';
            if (!mOptions.csv)
                newline(1);
            recording(session);
            if (!mOk)
                return false;
            // Tested between recordings only, so a log holds at least one, ends with a whole one
            // and may run past the size asked for. Text still in the buffer counts along with what
            // was flushed.
            if (mWritten + mBuffer.size() + 2 >= mOptions.bytes)
                break;
        }
        if (!mOptions.csv) {
            newline(0);
            mBuffer += "]\n";
        }
        return flush(true);
    }

private:
    static constexpr std::size_t BufferSize = 1u << 20;

    struct User
    {
        std::string name;
        std::vector<std::vector<int>> routines; // key indices; the first is the favourite
        double noise; // chance that a step is replaced or skipped
    };

    void pickKeys()
    {
        std::vector<Key> pool = allKeys();
        // Every interface has the first four menus; the rest is a seeded choice.
        std::vector<Key> menus(pool.begin(), pool.begin() + 4);
        std::vector<Key> rest(pool.begin() + 4, pool.end());
        // A Fisher-Yates shuffle: each place from the last down swaps with one at or before it, so
        // taking a prefix of rest afterwards is a random choice without duplicates.
        for (std::size_t i = rest.size() - 1; i > 0; --i)
            std::swap(rest[i], rest[static_cast<std::size_t>(mRng.below(static_cast<int>(i) + 1))]);
        // At most 92, the size of the pool, so wanted - 4 never exceeds the 88 entries of rest.
        const int wanted = mRng.between(30, std::min<int>(100, static_cast<int>(pool.size())));
        mKeys = menus;
        mKeys.insert(mKeys.end(), rest.begin(), rest.begin() + (wanted - 4));
        // Sorts the indices by kind. Neither list ends up empty: four menus are always in, and
        // with 30 keys or more and 8 menus in all, at least 22 are plain.
        for (std::size_t i = 0; i < mKeys.size(); ++i)
            (mKeys[i].menu ? mMenuKeys : mPlainKeys).push_back(static_cast<int>(i));
    }

    void makeUsers()
    {
        const int users = mRng.between(3, 12);
        for (int u = 0; u < users; ++u) {
            User user;
            user.name = "user" + std::to_string(u + 1);
            // A draw of 0.5 gives 0.02 + 0.05 = 0.07, a disturbed step about every fourteenth
            // time.
            user.noise = 0.02 + 0.1 * mRng.unit();
            const int routines = mRng.between(2, 5);
            for (int r = 0; r < routines; ++r) {
                std::vector<int> routine;
                // The menu key counts towards the length, so a routine of length 2 may be one menu
                // and one plain key.
                if (mRng.chance(0.3))
                    routine.push_back(randomMenuKey());
                const int length = mRng.between(2, 6);
                // Draws again on a duplicate, so the keys of a routine are distinct. This ends
                // because there are far more plain keys than the six a routine can need.
                while (static_cast<int>(routine.size()) < length) {
                    const int key = randomPlainKey();
                    if (std::find(routine.begin(), routine.end(), key) == routine.end())
                        routine.push_back(key);
                }
                user.routines.push_back(routine);
            }
            mUsers.push_back(user);
        }
    }

    int randomPlainKey()
    {
        return mPlainKeys[static_cast<std::size_t>(mRng.below(static_cast<int>(mPlainKeys.size())))];
    }

    int randomMenuKey()
    {
        return mMenuKeys[static_cast<std::size_t>(mRng.below(static_cast<int>(mMenuKeys.size())))];
    }

    void recording(int session)
    {
        const User& user = mUsers[static_cast<std::size_t>(mRng.below(static_cast<int>(mUsers.size())))];
        // Most recordings are short; a few run to thousands of events.
        const int length = static_cast<int>(20.0 * std::exp(mRng.unit() * std::log(150.0)));
        // Times start over with each recording; csvRow() adds the session's own offset.
        mTime = 0;
        mSession = session;
        if (!mOptions.csv) {
            mBuffer += '{';
            newline(2);
            mBuffer += mOptions.pretty ? "\"user\": \"" : "\"user\":\"";
            mBuffer += user.name;
            mBuffer += "\",";
            newline(2);
            mBuffer += mOptions.pretty ? "\"session\": " : "\"session\":";
            mBuffer += std::to_string(session);
        }
        // The length is 20 * 150^u for a draw u: 20 at 0, 244 at 0.5 and close to 3000 near 1. It
        // is a target, not a limit, since a pass through a routine is finished once begun and one
        // press may add two events.
        int events = 0;
        while (events < length) {
            if (mRng.chance(0.7)) {
                // Favourite routine first, the others less often.
                const std::size_t r = mRng.chance(0.5)
                    ? 0
                    : static_cast<std::size_t>(mRng.below(static_cast<int>(user.routines.size())));
                // With four routines the first one comes up in 50 + 50 / 4 = 62.5 percent of the
                // cases, as the even draw can hit it too.
                const std::vector<int>& routine = user.routines[r];
                const int repeats = mRng.between(1, 8);
                for (int k = 0; k < repeats && events < length; ++k) {
                    // A copy, so that replacing a step leaves the user's routine as it is. With
                    // noise 0.1, about 5 percent of the steps are left out and 5 percent become a
                    // random plain key.
                    for (int key : routine) {
                        if (mRng.chance(user.noise)) {
                            if (mRng.chance(0.5))
                                continue;
                            key = randomPlainKey();
                        }
                        events += press(key);
                    }
                }
                // Closing the cycle on the routine's first key.
                if (events < length)
                    events += press(routine.front());
            } else {
                const int noise = mRng.between(1, 5);
                for (int k = 0; k < noise && events < length; ++k)
                    events += press(mRng.chance(0.08) ? randomMenuKey() : randomPlainKey());
            }
            // Keeps memory bounded in long recordings. After a failure the object stays unclosed,
            // and run() sees mOk and gives up.
            if (mBuffer.size() >= BufferSize && !flush(false))
                return;
        }
        if (!mOptions.csv) {
            newline(1);
            mBuffer += '}';
        }
    }

    // One press: a "menu" or a "down", sometimes with its "up".
    int press(int key)
    {
        // Returns the number of events written, which recording() adds to its count.
        const Key& k = mKeys[static_cast<std::size_t>(key)];
        if (k.menu) {
            event(Menu, k);
            return 1;
        }
        if (mRng.chance(0.01)) {
            // A release whose press happened before the recording began.
            event(Up, k);
            return 1;
        }
        event(Down, k);
        if (mRng.chance(0.15)) {
            event(Up, k);
            return 2;
        }
        return 1;
    }

    void event(Gesture gesture, const Key& key)
    {
        // Advanced before the event is written, so a release is always later than its press. The
        // draws after it, x and then y, come in the same order in csvRow(), which is why both
        // formats carry the same events for a seed.
        mTime += mRng.between(60, 1500);
        if (mOptions.csv) {
            csvRow(gesture, key);
            return;
        }
        // The comma can always lead, because the user and session members stand before the first
        // event. Member names such as "down" repeat within one object, so a reader has to take the
        // members in sequence rather than load them into a map.
        mBuffer += ',';
        newline(2);
        static const char* names[] = {"\"down\"", "\"up\"", "\"menu\""};
        mBuffer += names[gesture];
        mBuffer += mOptions.pretty ? ": [" : ":[";
        mBuffer += std::to_string(mTime);
        separator();
        mBuffer += '"';
        mBuffer += key.name;
        mBuffer += '"';
        separator();
        coordinate(key.x + jitter());
        separator();
        coordinate(key.y + jitter());
        mBuffer += ']';
    }

    // A session an hour after the one before, from 2024-01-01 on.
    void csvRow(Gesture gesture, const Key& key)
    {
        static const char* names[] = {"down", "up", "menu"};
        mBuffer += std::to_string(mSession);
        mBuffer += ',';
        const long long ms = 1704067200000LL + (mSession - 1) * 3600000LL + mTime;
        const long long days = ms / 86400000;
        const long long inDay = ms % 86400000;
        // The civil date of a day count (days from 1970-01-01).
        const long long z = days + 719468;
        // Years are counted from 1 March here, which puts the leap day last; January and February
        // then belong to the year before, hence the 1 added for m <= 2. For 2024-01-01, days is
        // 19723, z 739191, era 5, doe 8706, yoe 23, doy 306 and mp 10, which gives day 1, month 1
        // and year 23 + 2000 + 1.
        const long long era = z / 146097;
        const long long doe = z - era * 146097;
        const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        const long long d = doy - (153 * mp + 2) / 5 + 1;
        const long long m = mp < 10 ? mp + 3 : mp - 9;
        const long long y = yoe + era * 400 + (m <= 2);
        char text[96];
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", y, m, d,
            inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000);
        mBuffer += text;
        mBuffer += ',';
        mBuffer += names[gesture];
        mBuffer += ',';
        mBuffer += key.name;
        mBuffer += ',';
        coordinate(key.x + jitter());
        mBuffer += ',';
        coordinate(key.y + jitter());
        mBuffer += '\n';
    }

    // Within two pixels, mostly whole, now and then a fraction.
    int jitter()
    {
        // In tenths of a pixel. The fraction is added upwards also to a negative offset: -10 with
        // 4 gives -6.
        const int pixels = mRng.between(-2, 2) * 10;
        return mRng.chance(0.1) ? pixels + mRng.between(1, 9) : pixels;
    }

    void coordinate(int tenths)
    {
        // The sign is written apart because -6 / 10 is 0 and would lose it. So -6 becomes "-0.6",
        // 1234 becomes "123.4" and 120 becomes "12".
        if (tenths < 0) {
            mBuffer += '-';
            tenths = -tenths;
        }
        mBuffer += std::to_string(tenths / 10);
        if (tenths % 10) {
            mBuffer += '.';
            mBuffer += static_cast<char>('0' + tenths % 10);
        }
    }

    void separator() { mBuffer += mOptions.pretty ? ", " : ","; }

    void newline(int depth)
    {
        if (!mOptions.pretty)
            return;
        mBuffer += '\n';
        mBuffer.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    // Empties the buffer even when the write fails, as mOk then stops further output. The last
    // call also flushes the C stream, where an error may show up that fwrite() did not report.
    bool flush(bool last)
    {
        if (!mOk)
            return false;
        if (!mBuffer.empty() && std::fwrite(mBuffer.data(), 1, mBuffer.size(), mOut) != mBuffer.size())
            mOk = false;
        mWritten += mBuffer.size();
        mBuffer.clear();
        if (last && std::fflush(mOut) != 0)
            mOk = false;
        return mOk;
    }

    const Options mOptions;
    std::FILE* mOut;
    Rng mRng;
    std::vector<Key> mKeys;
    std::vector<int> mMenuKeys;
    std::vector<int> mPlainKeys;
    std::vector<User> mUsers;
    std::string mBuffer;
    // Bytes taken out of mBuffer so far; those still in it are not included.
    std::uint64_t mWritten = 0;
    long long mTime = 0;
    int mSession = 0;
    bool mOk = true;
};

} // namespace

bool generate(const Options& options, std::FILE* out)
{
    Generator generator(options, out);
    return generator.run();
}

} // namespace loggen
