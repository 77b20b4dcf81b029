/*
 * Turns the text of a CSV cell into milliseconds since 1970 in UTC. parseCsvTime() first tries
 * fixedIso(), which reads two fixed layouts by position and can reuse the day of an earlier row
 * through the cache. Whatever that refuses is trimmed and read step by step: a bare number goes to
 * epoch(), anything else must be a date, with timeOfDay() reading what follows it. Both date paths
 * check with validDate() before daysFromCivil() counts the days.
 */
#include "domain/csvtime.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace domain {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads 1 to most digits at p; false when there are none.
bool digits(const char*& p, const char* end, int least, int most, int* value)
{
    // Moves p past the digits read even when it fails, and stops at most without looking further:
    // with 1 and 2 on "123" the value is 12 and p stands at the 3, which the caller must then
    // accept or refuse.
    int n = 0;
    int v = 0;
    while (p != end && n < most && isDigit(*p)) {
        v = v * 10 + (*p - '0');
        ++p;
        ++n;
    }
    *value = v;
    return n >= least;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the end and shifts no month after it.
    // For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 is 0.
    y -= m <= 2;
    // Rounds down below zero too: January of year 0 gives y = -1, which belongs to era -1 with yoe
    // 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool validDate(int y, int m, int d)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table. February stands there with 29 days, and the
    // leap rule below takes the 29th away in other years: 2000 keeps it, 1900 does not.
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1])
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

// "HH:MM[:SS[.fff]]" then an optional zone, to the end.
bool timeOfDay(const char* p, const char* end, double* ms)
{
    int h = 0;
    int mi = 0;
    int s = 0;
    if (!digits(p, end, 1, 2, &h) || p == end || *p != ':')
        return false;
    ++p;
    if (!digits(p, end, 2, 2, &mi))
        return false;
    double fraction = 0;
    if (p != end && *p == ':') {
        ++p;
        if (!digits(p, end, 2, 2, &s))
            return false;
        if (p != end && (*p == '.' || *p == ',')) {
            ++p;
            // The first digit is worth 100 ms, so ".25" gives 200 + 50; digits past the third add
            // parts of a millisecond.
            double scale = 100;
            const char* first = p;
            while (p != end && isDigit(*p)) {
                fraction += (*p - '0') * scale;
                scale /= 10;
                ++p;
            }
            if (p == first)
                return false;
        }
    }
    // Second 60 is let through for leap seconds and runs into the next minute: 23:59:60 gives the
    // same value as midnight of the next day.
    if (h > 23 || mi > 59 || s > 60)
        return false;
    int offsetMinutes = 0;
    if (p != end && (*p == 'Z' || *p == 'z')) {
        ++p;
    } else if (p != end && (*p == '+' || *p == '-')) {
        const int sign = *p == '-' ? -1 : 1;
        ++p;
        int oh = 0;
        int om = 0;
        if (!digits(p, end, 2, 2, &oh))
            return false;
        if (p != end && *p == ':')
            ++p;
        if (p != end && !digits(p, end, 2, 2, &om))
            return false;
        if (oh > 23 || om > 59)
            return false;
        // The offset is subtracted to reach UTC, so the result may lie outside the day:
        // 01:00+02:00 gives -3600000, and the caller's sum then falls on the day before.
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (p != end)
        return false;
    *ms = ((h * 60.0 + mi - offsetMinutes) * 60.0 + s) * 1000.0 + fraction;
    return true;
}

bool epoch(const char* p, const char* end, double* ms)
{
    double whole = 0;
    int n = 0;
    while (p != end && isDigit(*p)) {
        whole = whole * 10 + (*p - '0');
        ++p;
        ++n;
    }
    // Needs a digit before the dot and takes at most 16 of them.
    if (n == 0 || n > 16)
        return false;
    double fraction = 0;
    if (p != end && *p == '.') {
        ++p;
        double scale = 0.1;
        while (p != end && isDigit(*p)) {
            fraction += (*p - '0') * scale;
            scale /= 10;
            ++p;
        }
    }
    if (p != end)
        return false;
    // The size tells the unit: 1700000000 is below 10^11 and is multiplied by 1000, while
    // 1700000000000 is taken as milliseconds already.
    const double value = whole + fraction;
    *ms = value >= 1e11 ? value : value * 1000.0;
    return true;
}

} // namespace

namespace {

inline int two(const char* p)
{
    // Checks nothing; fixedIso() makes sure of the digits before it calls this.
    return (p[0] - '0') * 10 + (p[1] - '0');
}

bool allDigits(const char* p, std::initializer_list<int> at)
{
    for (const int i : at) {
        if (!isDigit(p[i]))
            return false;
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SS" and, after it, ".mmmZ" or nothing: what loggers
// write on nearly every row, read without the general walk.
bool fixedIso(const char* p, std::size_t size, double* ms, CsvTimeCache* cache)
{
    // The size comes first, since it keeps the fixed positions below inside the text. False from
    // here on means only that this layout does not fit; the general walk still gets its try.
    if ((size != 19 && size != 24) || (p[10] != 'T' && p[10] != ' ') || p[13] != ':' || p[16] != ':')
        return false;
    if (!allDigits(p, {11, 12, 14, 15, 17, 18}))
        return false;
    // A row with the same ten date bytes as the cached one skips the date's own tests and the day
    // count.
    const bool sameDate = cache && std::memcmp(p, cache->mDate, 10) == 0;
    if (!sameDate && (p[4] != '-' || p[7] != '-' || !allDigits(p, {0, 1, 2, 3, 5, 6, 8, 9})))
        return false;
    int milliseconds = 0;
    if (size == 24) {
        if (p[19] != '.' || p[23] != 'Z' || !allDigits(p, {20, 21, 22}))
            return false;
        milliseconds = (p[20] - '0') * 100 + two(p + 21);
    }
    const int h = two(p + 11);
    const int mi = two(p + 14);
    const int s = two(p + 17);
    if (h > 23 || mi > 59 || s > 60)
        return false;
    double dayMs = 0;
    if (sameDate) {
        dayMs = cache->mDayMs;
    } else {
        const int year = two(p) * 100 + two(p + 2);
        const int month = two(p + 5);
        const int day = two(p + 8);
        if (!validDate(year, month, day))
            return false;
        dayMs = double(daysFromCivil(year, unsigned(month), unsigned(day))) * 86400000.0;
        // Stored only once the date has passed validDate(), so a refused date never replaces the
        // cached one.
        if (cache) {
            std::memcpy(cache->mDate, p, 10);
            cache->mDayMs = dayMs;
        }
    }
    *ms = dayMs + ((h * 60.0 + mi) * 60.0 + s) * 1000.0 + milliseconds;
    return true;
}

} // namespace

bool parseCsvTime(const char* text, std::size_t size, double* ms, CsvTimeCache* cache)
{
    if (fixedIso(text, size, ms, cache))
        return true;
    const char* p = text;
    const char* end = text + size;
    while (p != end && *p == ' ')
        ++p;
    while (end != p && end[-1] == ' ')
        --end;
    if (p == end)
        return false;
    int dots = 0;
    bool plain = true;
    // One dot may be a fraction, a second one makes it a date: "12.5" goes to epoch(), "1.2.2024"
    // goes on below.
    for (const char* r = p; r != end && plain; ++r) {
        dots += *r == '.';
        plain = isDigit(*r) || (*r == '.' && dots == 1);
    }
    if (plain)
        return epoch(p, end, ms);
    const char* q = p;
    int a = 0;
    if (!digits(q, end, 1, 4, &a) || q == end || (*q != '-' && *q != '/' && *q != '.'))
        return false;
    // Four digits in front mean year first; fewer mean day first with a four-digit year at the
    // end, so 03/04/2024 is the 3rd of April.
    const int lengthA = int(q - p);
    const char separator = *q++;
    int b = 0;
    int c = 0;
    // The second separator must equal the first: "1-2/2024" is refused.
    if (!digits(q, end, 1, 2, &b) || q == end || *q != separator)
        return false;
    ++q;
    int year = 0;
    int month = 0;
    int day = 0;
    if (lengthA == 4) {
        if (!digits(q, end, 1, 2, &c))
            return false;
        year = a;
        month = b;
        day = c;
    } else {
        if (!digits(q, end, 4, 4, &c))
            return false;
        day = a;
        month = b;
        year = c;
    }
    if (!validDate(year, month, day))
        return false;
    // Stays 0 for a date alone, which then stands for midnight UTC.
    double dayMs = 0;
    if (q != end) {
        if (*q != 'T' && *q != 't' && *q != ' ')
            return false;
        ++q;
        while (q != end && *q == ' ')
            ++q;
        if (!timeOfDay(q, end, &dayMs))
            return false;
    }
    *ms = double(daysFromCivil(year, unsigned(month), unsigned(day))) * 86400000.0 + dayMs;
    return std::isfinite(*ms);
}

} // namespace domain
