#include "model/keyfinder.h"

#include "model/leaflist.h"

#include <algorithm>

namespace ui {

namespace {

// No key holds it: a NUL ends a log's text.
constexpr QChar Separator(0);

} // namespace

void KeyFinder::clear()
{
    mText.clear();
    mStarts.clear();
    mIndices.clear();
}

void KeyFinder::build(const LeafList& leaves)
{
    clear();
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        if (!node->item)
            continue;
        mStarts.push_back(static_cast<int>(mText.size()));
        mIndices.push_back(node->item->mIndex);
        mText += node->item->mKey.toCaseFolded();
        mText += Separator;
    }
}

void KeyFinder::find(const QString& needle, std::vector<int>& out) const
{
    out.clear();
    const QString folded = needle.toCaseFolded();
    if (folded.isEmpty() || folded.contains(Separator))
        return;
    qsizetype from = 0;
    while (from < mText.size()) {
        const qsizetype at = mText.indexOf(folded, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        // The key that holds the match, and on to the one after it.
        const auto key = std::upper_bound(mStarts.begin(), mStarts.end(), static_cast<int>(at)) - 1;
        const size_t k = static_cast<size_t>(key - mStarts.begin());
        out.push_back(mIndices[k]);
        from = k + 1 < mStarts.size() ? mStarts[k + 1] : mText.size();
    }
}

} // namespace ui
