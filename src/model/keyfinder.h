#pragma once

#include <QString>

#include <vector>

namespace ui {

class LeafList;

// Finds the keys whose text holds a piece of text, ignoring case. Built once
// per load over every leaf's key, folded and laid end to end, so that a
// search is one scan of one text instead of a million comparisons of small
// strings.
class KeyFinder
{
public:
    void clear();
    void build(const LeafList& leaves);
    bool isEmpty() const { return mIndices.empty(); }

    // Leaf indices (Leaf::mIndex) of the keys holding needle, in list order;
    // none for an empty needle.
    void find(const QString& needle, std::vector<int>& out) const;

private:
    QString mText; // the folded keys, each closed by a separator
    std::vector<int> mStarts; // where each key starts in mText
    std::vector<int> mIndices; // the leaf index of each key
};

} // namespace ui
