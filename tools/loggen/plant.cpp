#include "plant.h"

#include "rng.h"

#include <algorithm>
#include <string>
#include <vector>

namespace loggen {
namespace {

struct Step
{
    int mKey;
    int mRoutine; // -1 for an unrelated event
};

class Planter
{
public:
    Planter(const PlantOptions& options, std::FILE* out, std::FILE* truth)
        : mOptions(options)
        , mOut(out)
        , mTruth(truth)
        , mRandom(options.seed * 0x2545f4914f6cdd1dull + 7)
    {
        makeRoutines();
    }

    bool run()
    {
        mText += '[';
        for (int recording = 0;; ++recording) {
            if (recording > 0)
                mText += ',';
            writeRecording(recording);
            if (!flush())
                return false;
            if (mWritten >= mOptions.bytes)
                break;
        }
        mText += "]\n";
        return flush() && std::fflush(mOut) == 0 && std::fflush(mTruth) == 0;
    }

private:
    static constexpr int KeyCount = 400;
    static constexpr int MenuKeys = 24; // the first keys are menu items

    void makeRoutines()
    {
        const int routines = mRandom.between(6, 9);
        for (int r = 0; r < routines; ++r) {
            const int length = mRandom.between(4, 30);
            std::vector<int> keys;
            while (static_cast<int>(keys.size()) < length) {
                const int key = mRandom.below(KeyCount);
                if (std::find(keys.begin(), keys.end(), key) == keys.end())
                    keys.push_back(key);
            }
            std::vector<std::vector<int>> variants{keys};
            const int more = mRandom.between(0, 2);
            for (int v = 0; v < more; ++v) {
                std::vector<int> variant = keys;
                const size_t at = static_cast<size_t>(mRandom.below(length));
                if (mRandom.chance(0.5))
                    variant[at] = mRandom.below(KeyCount);
                else
                    variant.erase(variant.begin() + static_cast<long>(at));
                variants.push_back(variant);
            }
            mRoutines.push_back(variants);
        }
        const int users = mRandom.between(3, 6);
        for (int u = 0; u < users; ++u) {
            std::vector<int> own;
            for (int r = 0; r < routines; ++r) {
                if (mRandom.chance(0.6))
                    own.push_back(r);
            }
            if (own.empty())
                own.push_back(mRandom.below(routines));
            mUsers.push_back(own);
        }
    }

    // An instance as performed: steps changed, left out and added.
    std::vector<Step> perform(int routine)
    {
        const std::vector<std::vector<int>>& variants = mRoutines[static_cast<size_t>(routine)];
        // The first variant is the common one.
        const std::vector<int>& keys = variants.size() > 1 && mRandom.chance(0.3)
            ? variants[static_cast<size_t>(mRandom.between(1, static_cast<int>(variants.size()) - 1))]
            : variants.front();
        const double noise = mOptions.noise;
        std::vector<Step> steps;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0 && mRandom.chance(noise / 2))
                steps.push_back(Step{mRandom.below(KeyCount), -1});
            if (mRandom.chance(noise / 4))
                continue;
            steps.push_back(Step{mRandom.chance(noise / 4) ? mRandom.below(KeyCount) : keys[i], routine});
        }
        if (steps.empty())
            steps.push_back(Step{keys.front(), routine});
        return steps;
    }

    void writeRecording(int recording)
    {
        const std::vector<int>& user
            = mUsers[static_cast<size_t>(mRandom.below(static_cast<int>(mUsers.size())))];
        mText += '{';
        mText += "\"recording\":" + std::to_string(recording);
        mPlace = 0;
        const int blocks = mRandom.between(5, 60);
        struct Instance
        {
            int mRoutine;
            long long mFirst = -1;
            long long mLast = -1;
        };
        for (int b = 0; b < blocks; ++b) {
            if (!mRandom.chance(0.75)) {
                const int unrelated = mRandom.between(1, 8);
                for (int k = 0; k < unrelated; ++k)
                    event(mRandom.below(KeyCount));
                continue;
            }
            const int routine = user[static_cast<size_t>(mRandom.below(static_cast<int>(user.size())))];
            std::vector<Step> steps = perform(routine);
            std::vector<Instance> instances{Instance{routine}};
            if (mRandom.chance(mOptions.interleave) && mRoutines.size() > 1) {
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
                    const bool takeFirst = j >= second.size() || (i < steps.size() && mRandom.chance(0.5));
                    merged.push_back(takeFirst ? steps[i++] : second[j++]);
                }
                steps.swap(merged);
                instances.push_back(Instance{other});
            }
            for (const Step& step : steps) {
                const long long place = event(step.mKey);
                for (Instance& instance : instances) {
                    if (instance.mRoutine == step.mRoutine) {
                        if (instance.mFirst < 0)
                            instance.mFirst = place;
                        instance.mLast = place;
                    }
                }
            }
            for (const Instance& instance : instances) {
                if (instance.mFirst >= 0) {
                    std::fprintf(mTruth, "%d\t%d\t%lld\t%lld\n", instance.mRoutine, recording,
                        instance.mFirst, instance.mLast);
                }
            }
            // Now and then a pause of minutes, which must not split anything.
            mTime += mRandom.chance(0.1) ? mRandom.between(60000, 900000) : mRandom.between(500, 5000);
        }
        mText += '}';
        if (mOptions.pretty)
            mText += '\n';
    }

    // Writes a key's press; its place among the recording's events.
    long long event(int key)
    {
        const bool menu = key < MenuKeys;
        mTime += mRandom.between(200, 1500);
        const long long place = mPlace++;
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
        mText += ",";
        if (mOptions.pretty)
            mText += "\n  ";
        mText += '"';
        mText += gesture;
        mText += "\":[";
        mText += std::to_string(mTime);
        mText += ",\"";
        mText += key < MenuKeys ? "Menu " : "Key ";
        mText += std::to_string(key);
        mText += "\",";
        mText += std::to_string(10 + 37 * (key % 20));
        mText += ',';
        mText += std::to_string(10 + 23 * (key / 20));
        mText += ']';
    }

    bool flush()
    {
        if (!mText.empty() && std::fwrite(mText.data(), 1, mText.size(), mOut) != mText.size())
            return false;
        mWritten += mText.size();
        mText.clear();
        return true;
    }

    const PlantOptions mOptions;
    std::FILE* mOut;
    std::FILE* mTruth;
    Rng mRandom;
    std::vector<std::vector<std::vector<int>>> mRoutines; // variants, the common one first
    std::vector<std::vector<int>> mUsers; // the routines each performs
    std::string mText;
    std::uint64_t mWritten = 0;
    long long mTime = 1700000000000;
    long long mPlace = 0;
};

} // namespace

bool plant(const PlantOptions& options, std::FILE* out, std::FILE* truth)
{
    Planter planter(options, out, truth);
    return planter.run();
}

} // namespace loggen
