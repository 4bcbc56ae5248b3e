#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <vector>

#include "tools/citygen/city.h"

namespace citygen {
namespace {

// Experience rules of a tank: steps needed for the next level start at `firstStepMax` and grow
// by `stepMaxGrowth` per level-up until they reach 100; an award that pays for several levels
// grants them all at once and grows the requirement once.
struct Climber {
    int level = 1;
    double steps = 0;
    double stepMax = 10;
    double growth = 10;
    int levelUps = 0;

    void Award(int worth) {
        steps += worth;
        if (steps < stepMax) return;
        level += static_cast<int>(steps / stepMax);
        steps = std::fmod(steps, stepMax);
        if (stepMax < 100) stepMax += growth;
        ++levelUps;
    }
};

struct ClimbResult {
    int level = 1;
    int destroyed = 0;
};

// A focused driver alone in the city: always heads for the standing building it can destroy in
// one ram (level <= its own) that pays the most experience per second, travelling along the
// road grid (Manhattan distance) and spending `ramSeconds` per hit. Chipping stronger buildings
// is ignored, so this is a floor for a player who also shoots and chips.
ClimbResult Climb(const City& city, const SpawnPoint& start, double speed, double ramSeconds,
                  double matchSeconds, double firstStepMax, double growth) {
    Climber tank;
    tank.stepMax = firstStepMax;
    tank.growth = growth;
    std::vector<bool> standing(city.buildings.size(), true);
    double x = start.x, z = start.z, t = 0;
    ClimbResult r;
    for (;;) {
        const double v = speed + 0.05 * tank.levelUps;
        double bestValue = -1, bestTime = 0;
        std::size_t best = 0;
        for (std::size_t i = 0; i < city.buildings.size(); ++i) {
            const Building& b = city.buildings[i];
            if (!standing[i] || b.level > tank.level) continue;
            const double time = (std::abs(b.x - x) + std::abs(b.z - z)) / v + ramSeconds;
            const double value = b.level / time;
            if (value > bestValue) {
                bestValue = value;
                bestTime = time;
                best = i;
            }
        }
        if (bestValue < 0 || t + bestTime > matchSeconds) break;
        t += bestTime;
        standing[best] = false;
        x = city.buildings[best].x;
        z = city.buildings[best].z;
        tank.Award(city.buildings[best].level);
        ++r.destroyed;
    }
    r.level = tank.level;
    return r;
}

}  // namespace

void PrintReport(const City& city, std::ostream& out) {
    std::map<int, std::pair<int, int>> perLevel;  // level -> (dest, Destructible)
    long long totalWorth = 0;
    for (const Building& b : city.buildings) {
        auto& c = perLevel[b.level];
        (b.tag == "dest" ? c.first : c.second)++;
        totalWorth += b.level;
    }
    char line[160];
    out << "level  dest  props  (" << city.buildings.size() << " buildings, " << totalWorth
        << " steps of experience in all)\n";
    for (const auto& [level, c] : perLevel) {
        std::snprintf(line, sizeof line, "%5d %5d %6d\n", level, c.first, c.second);
        out << line;
    }

    out << "\nestimated level after 2 minutes alone, greedy one-ram kills, 0.25 s per ram\n"
           "(over all spawn points: mean / min / max level, mean buildings destroyed)\n";
    struct Rules {
        const char* who;
        double first, growth;
    };
    for (const Rules rules : {Rules{"player", 10, 10}, Rules{"bot", 5, 7}}) {
        for (double speed : {4.0, 6.0, 8.0}) {
            double sumLevel = 0, sumDestroyed = 0;
            int lo = 1 << 30, hi = 0;
            for (const SpawnPoint& s : city.spawnPoints) {
                const ClimbResult r = Climb(city, s, speed, 0.25, 120, rules.first, rules.growth);
                sumLevel += r.level;
                sumDestroyed += r.destroyed;
                lo = std::min(lo, r.level);
                hi = std::max(hi, r.level);
            }
            const double n = static_cast<double>(city.spawnPoints.size());
            std::snprintf(line, sizeof line,
                          "%-6s speed %.0f u/s: level %.1f / %d / %d, %.0f destroyed\n", rules.who,
                          speed, sumLevel / n, lo, hi, sumDestroyed / n);
            out << line;
        }
    }
}

}  // namespace citygen
