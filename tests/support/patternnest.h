#pragma once

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/pattern.h"

#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

// Nests made by hand, key by key with their patterns, for the tests of what
// lists and draws them.
struct PatternSetup
{
    std::vector<int> mSteps;
    int mCount;
};

inline void fillNest(
    domain::Nest& nest, const std::vector<std::pair<QString, std::vector<PatternSetup>>>& keys)
{
    nest.clear();
    nest.resize(static_cast<int>(keys.size()));
    for (int b = 0; b < static_cast<int>(keys.size()); ++b) {
        domain::Branch* branch = nest.branch(b);
        branch->mKey = keys[static_cast<size_t>(b)].first;
        branch->mGesture = domain::GestureDown;
        branch->mRect = QRectF(40 * b, 30 * (b % 2), 10, 10);
        for (const PatternSetup& setup : keys[static_cast<size_t>(b)].second) {
            const std::vector<int> steps(setup.mSteps.begin(), setup.mSteps.end());
            branch->addPattern(domain::StepSpan(steps.data(), static_cast<int>(steps.size())), setup.mCount);
        }
    }
}

// Keys Open, Next, Replace and Bold (no pattern), over SmallEvents searched
// events:
//   Open > Next > Replace > Open     seen 2, 3 steps, 15%
//   Next > Replace > Next            seen 4, 2 steps, 20%
//   Next > Bold > Next               seen 1, 2 steps, 5%
//   Replace > Next > Replace > Next > Replace   seen 2, 4 steps, 20%
inline constexpr qint64 SmallEvents = 40;

inline void fillSmallNest(domain::Nest& nest)
{
    fillNest(nest,
        {
            {"Open", {{{0, 1, 2, 0}, 1}}},
            {"Next", {{{1, 2, 1}, 3}, {{1, 3, 1}, 0}}},
            {"Replace", {{{2, 1, 2, 1, 2}, 1}}},
            {"Bold", {}},
        });
}
