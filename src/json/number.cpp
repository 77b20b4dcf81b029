/*
 * Holds the fast decimal scanner's divisors and the general conversion for tokens it declines.
 */
#include "json/number.h"

#include <QStringView>

namespace json {

const double sPow10[23] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool convertNumber(const QChar* p, const QChar* end, double* value)
{
    // On failure *value is still overwritten, so only the result tells.
    bool ok = false;
    *value = QStringView(p, end - p).toDouble(&ok);
    return ok;
}

} // namespace json
