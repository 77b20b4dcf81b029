/*
 * Names a branch for output by its key, escaped in printableStep and as stored in plainStep; a
 * null branch gets "#index" just as one without a key does.
 */
#include "keytext.h"

#include "domain/keytext.h"
#include "domain/nest.h"

namespace analyze {

QString printableStep(const domain::Nest& nest, int index)
{
    const domain::Branch* branch = nest.branch(index);
    if (!branch || !branch->hasKey())
        return QStringLiteral("#%1").arg(index);
    return domain::printableKey(branch->mKey);
}

QString plainStep(const domain::Nest& nest, int index)
{
    const domain::Branch* branch = nest.branch(index);
    if (!branch || !branch->hasKey())
        return QStringLiteral("#%1").arg(index);
    return branch->mKey;
}

} // namespace analyze
