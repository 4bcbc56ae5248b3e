#include "tools/citygen/city.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace citygen {

uint64_t Rng::Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::Unit() {
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

int Rng::RangeInt(int lo, int hiExclusive) {
    if (hiExclusive <= lo) return lo;
    const auto span = static_cast<uint64_t>(hiExclusive - lo);
    return lo + static_cast<int>(Next() % span);
}

Rect Building::Footprint() const {
    const bool turned = yaw % 180 != 0;
    const double wx = turned ? sz : sx;
    const double wz = turned ? sx : sz;
    return {x - wx / 2, z - wz / 2, x + wx / 2, z + wz / 2};
}

namespace {

// The grid: 6 x 6 blocks between 7 + 7 roads, 199 units across. Roads are wide enough for a
// tank that has grown for a whole match to pass another one.
constexpr int kBlocksPerSide = 6;
constexpr double kRoadWidth = 10.0;
constexpr double kBlockSize = 21.5;
constexpr double kPitch = kBlockSize + kRoadWidth;
constexpr double kHalfExtent =
    (kBlocksPerSide * kBlockSize + (kBlocksPerSide + 1) * kRoadWidth) / 2;
constexpr double kWallHeight = 4.0;
constexpr double kWallThickness = 2.0;

// Inside a block: a sidewalk strip for the props along every kerb, then lots split by alleys.
constexpr double kSidewalk = 2.0;
constexpr double kAlley = 1.0;
constexpr double kMaxLot = 5.5;
constexpr double kMinLot = 2.8;
constexpr double kMaxSetback = 0.35;
constexpr double kTowerSide = 8.0;
constexpr double kSlotPitch = 2.4;

constexpr int kDestLayer = 8;
constexpr int kPropLayer = 0;
constexpr int kSpawnPointCount = 20;
constexpr int kPickupCount = 16;

// Non-tower block levels: weights of the share of blocks at each level. Many cheap blocks at
// the bottom, thinning out toward the high-rises a full match of play can just reach.
struct LevelWeight {
    int level;
    double weight;
};
constexpr LevelWeight kBlockLevels[] = {
    {2, 12}, {3, 14}, {4, 13}, {5, 12}, {6, 10},   {7, 9},  {8, 8},    {9, 6},
    {10, 5}, {11, 4}, {12, 3}, {13, 2}, {14, 1.5}, {15, 1}, {16, 0.7}, {18, 0.4},
};
// The four downtown towers, far above what one match reaches.
constexpr int kTowerLevels[] = {24, 28, 32, 40};

// Street props: size is local width (along the kerb for benches and kiosks), height, depth;
// cars are parked with their length (local z) along the kerb.
struct PropKind {
    const char* kind;
    int level;
    int mainLevel;
    double sx, sy, sz;
    bool lengthAlongZ;
};
constexpr PropKind kBench{"bench", 1, 1, 1.4, 0.45, 0.5, false};
constexpr PropKind kLamp{"lamp", 1, 1, 0.25, 2.2, 0.25, false};
constexpr PropKind kTree{"tree", 1, 1, 0.9, 2.4, 0.9, false};
constexpr PropKind kBin{"bin", 1, 1, 0.45, 0.7, 0.45, false};
constexpr PropKind kHydrant{"hydrant", 1, 1, 0.3, 0.6, 0.3, false};
constexpr PropKind kCar{"car", 2, 3, 1.0, 0.8, 2.0, true};
constexpr PropKind kKiosk{"kiosk", 2, 3, 1.6, 1.8, 1.6, false};

double Round2(double v) {
    const double r = std::round(v * 100.0) / 100.0;
    return r == 0.0 ? 0.0 : r;  // never write "-0.0"
}

double RoadCenter(int i) {
    return -kHalfExtent + kRoadWidth / 2 + i * kPitch;
}

Rect BlockRect(int i, int j) {
    const double x = -kHalfExtent + kRoadWidth + i * kPitch;
    const double z = -kHalfExtent + kRoadWidth + j * kPitch;
    return {x, z, x + kBlockSize, z + kBlockSize};
}

std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// Recursive split into lots no longer than kMaxLot, separated by alleys.
void SplitLots(const Rect& r, Rng& rng, std::vector<Rect>& out) {
    const bool alongX = r.width() >= r.depth();
    const double lo = alongX ? r.minX : r.minZ;
    const double len = alongX ? r.width() : r.depth();
    if (len <= kMaxLot) {
        out.push_back(r);
        return;
    }
    double cut = lo + len * rng.Range(0.38, 0.62);
    cut = std::clamp(cut, lo + kMinLot + kAlley / 2, lo + len - kMinLot - kAlley / 2);
    Rect a = r, b = r;
    if (alongX) {
        a.maxX = cut - kAlley / 2;
        b.minX = cut + kAlley / 2;
    } else {
        a.maxZ = cut - kAlley / 2;
        b.minZ = cut + kAlley / 2;
    }
    SplitLots(a, rng, out);
    SplitLots(b, rng, out);
}

// A block lot waiting for its level: the footprint is fixed, the rest follows from the level.
struct Lot {
    Rect footprint;
    int block = 0;
    int ring = 0;  // 0 downtown, 1 middle ring, 2 outskirts
    double score = 0;
};

Building PlaceProp(const PropKind& p, double x, double z, int yaw, const std::string& name) {
    Building b;
    b.name = name;
    b.tag = "Destructible";
    b.kind = p.kind;
    b.layer = kPropLayer;
    b.level = p.level;
    b.mainLevel = p.mainLevel;
    b.x = Round2(x);
    b.z = Round2(z);
    b.sx = p.sx;
    b.sy = p.sy;
    b.sz = p.sz;
    b.yaw = yaw;
    return b;
}

// Yaw that faces a building's front toward the nearest kerb of its block.
int YawTowardKerb(const Rect& block, double x, double z) {
    const double dx = x - block.centerX(), dz = z - block.centerZ();
    if (std::abs(dx) > std::abs(dz)) return dx > 0 ? 90 : 270;
    return dz > 0 ? 0 : 180;
}

// Candidate prop slots along the four kerbs of a block. The strips along x run the full block
// length; the strips along z stop short of them so corner props never meet.
struct Slot {
    double x, z;
    int side;  // 0 south (-z), 1 north (+z), 2 west (-x), 3 east (+x)
    int index;
};

std::vector<Slot> KerbSlots(const Rect& block) {
    std::vector<Slot> slots;
    const double mid = kSidewalk / 2;
    for (int side = 0; side < 2; ++side) {
        const double z = side == 0 ? block.minZ + mid : block.maxZ - mid;
        int k = 0;
        for (double s = 1.75; s <= kBlockSize - 1.75 + 1e-9; s += kSlotPitch)
            slots.push_back({block.minX + s, z, side, k++});
    }
    for (int side = 2; side < 4; ++side) {
        const double x = side == 2 ? block.minX + mid : block.maxX - mid;
        int k = 0;
        for (double s = kSidewalk + 1.2; s <= kBlockSize - kSidewalk - 1.2 + 1e-9; s += kSlotPitch)
            slots.push_back({x, block.minZ + s, side, k++});
    }
    return slots;
}

const PropKind& PickKerbProp(const Slot& slot, Rng& rng) {
    if (slot.index % 4 == 1) return kLamp;
    struct Weighted {
        const PropKind* kind;
        int weight;
    };
    static constexpr Weighted kMix[] = {{&kTree, 30},   {&kBench, 14}, {&kBin, 12},
                                        {&kHydrant, 6}, {&kCar, 28},   {&kKiosk, 6}};
    int roll = rng.RangeInt(0, 96);
    for (const auto& w : kMix) {
        if (roll < w.weight) return *w.kind;
        roll -= w.weight;
    }
    return kTree;
}

// Facing of a kerb prop: benches and kiosks face the road; cars park along it.
int KerbYaw(const PropKind& p, int side) {
    static constexpr int kFacingRoad[] = {180, 0, 270, 90};
    if (p.lengthAlongZ) return side < 2 ? 90 : 0;
    return kFacingRoad[side];
}

// A park: a cross of paths, trees in the four quadrants, benches along the paths, lamps at the
// crossing and at the path ends, and two kiosks.
void AddPark(const Rect& park, int block, Rng& rng, std::vector<Building>& out) {
    const std::string id = TwoDigits(block);
    const double cx = park.centerX(), cz = park.centerZ();
    constexpr double kPathHalf = 1.5;
    const double quadrant = kBlockSize / 2 - kPathHalf;
    const double cell = quadrant / 3;
    int n = 0;
    for (int q = 0; q < 4; ++q) {
        const double sxSign = (q & 1) ? 1 : -1;
        const double szSign = (q & 2) ? 1 : -1;
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // Cells counted outward from the paths: (0, 0) is the one next to the crossing.
                const double ox = kPathHalf + cell * (a + 0.5);
                const double oz = kPathHalf + cell * (b + 0.5);
                const double x = cx + sxSign * ox + rng.Range(-0.5, 0.5);
                const double z = cz + szSign * oz + rng.Range(-0.5, 0.5);
                const bool kiosk = a == 0 && b == 0 && (q == 0 || q == 3);
                const PropKind& p = kiosk ? kKiosk : kTree;
                out.push_back(PlaceProp(p, x, z, kiosk ? 0 : 90 * rng.RangeInt(0, 4),
                                        std::string(p.kind) + "_" + id + "_" + TwoDigits(n++)));
            }
        }
    }
    // Benches line the four path arms on both sides, facing the path.
    for (int arm = 0; arm < 4; ++arm) {
        for (double along : {4.5, 8.0}) {
            for (int side = -1; side <= 1; side += 2) {
                const double off = side * 1.15;
                double x, z;
                int yaw;
                if (arm < 2) {  // arms along x
                    x = cx + (arm == 0 ? -along : along);
                    z = cz + off;
                    yaw = side < 0 ? 0 : 180;
                } else {
                    x = cx + off;
                    z = cz + (arm == 2 ? -along : along);
                    yaw = side < 0 ? 90 : 270;
                }
                out.push_back(PlaceProp(kBench, x, z, yaw, "bench_" + id + "_" + TwoDigits(n++)));
            }
        }
    }
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sz = -1; sz <= 1; sz += 2)
            out.push_back(PlaceProp(kLamp, cx + sx * 1.2, cz + sz * 1.2, 0,
                                    "lamp_" + id + "_" + TwoDigits(n++)));
    for (int arm = 0; arm < 4; ++arm) {
        for (int side = -1; side <= 1; side += 2) {
            const double along = kBlockSize / 2 - 0.6;
            double x = cx + side * 1.2, z = cz + side * 1.2;
            if (arm == 0) x = cx - along;
            if (arm == 1) x = cx + along;
            if (arm == 2) z = cz - along;
            if (arm == 3) z = cz + along;
            out.push_back(PlaceProp(kLamp, x, z, 0, "lamp_" + id + "_" + TwoDigits(n++)));
        }
    }
}

// Splits the downtown block's inner area into the tower plot (the corner toward the central
// crossing) and the two strips around it.
void DowntownPlots(const Rect& inner, Rect* tower, std::vector<Rect>* rest) {
    const bool west = inner.centerX() < 0;  // the crossing is at the block's east side
    const bool south = inner.centerZ() < 0;
    Rect t;
    t.minX = west ? inner.maxX - kTowerSide : inner.minX;
    t.maxX = t.minX + kTowerSide;
    t.minZ = south ? inner.maxZ - kTowerSide : inner.minZ;
    t.maxZ = t.minZ + kTowerSide;
    *tower = t;
    Rect beside = {west ? inner.minX : t.maxX + kAlley, t.minZ, west ? t.minX - kAlley : inner.maxX,
                   t.maxZ};
    Rect across = {inner.minX, south ? inner.minZ : t.maxZ + kAlley, inner.maxX,
                   south ? t.minZ - kAlley : inner.maxZ};
    rest->push_back(beside);
    rest->push_back(across);
}

// Spreads `count` picks over the candidates: each new pick is the candidate farthest from all
// picks so far (ties to the lower index), starting from a seeded one.
template <class P>
std::vector<P> SpreadPick(const std::vector<P>& candidates, int count, Rng& rng) {
    std::vector<P> picked;
    std::vector<double> nearest(candidates.size(), 1e300);
    std::size_t next =
        static_cast<std::size_t>(rng.RangeInt(0, static_cast<int>(candidates.size())));
    for (int k = 0; k < count && k < static_cast<int>(candidates.size()); ++k) {
        picked.push_back(candidates[next]);
        double best = -1;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const double dx = candidates[i].x - candidates[next].x;
            const double dz = candidates[i].z - candidates[next].z;
            nearest[i] = std::min(nearest[i], dx * dx + dz * dz);
        }
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (nearest[i] > best) {
                best = nearest[i];
                next = i;
            }
        }
    }
    return picked;
}

// Whole-number counts per level proportional to the weights, summing to `total` (largest
// remainder), listed from the highest level down.
std::vector<int> BlockLevelsDescending(int total) {
    double sum = 0;
    for (const auto& w : kBlockLevels)
        sum += w.weight;
    std::vector<std::pair<int, double>> shares;
    int given = 0;
    std::vector<int> counts;
    for (const auto& w : kBlockLevels) {
        const double exact = total * w.weight / sum;
        counts.push_back(static_cast<int>(exact));
        given += counts.back();
        shares.push_back({static_cast<int>(counts.size()) - 1, exact - counts.back()});
    }
    std::stable_sort(shares.begin(), shares.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (int k = 0; given < total; ++k, ++given)
        ++counts[shares[k].first];
    std::vector<int> levels;
    for (int i = static_cast<int>(counts.size()) - 1; i >= 0; --i)
        levels.insert(levels.end(), counts[i], kBlockLevels[i].level);
    return levels;
}

const char* BlockWord(int level) {
    if (level <= 2) return "garage";
    if (level <= 4) return "house";
    if (level <= 7) return "shop";
    if (level <= 11) return "office";
    return "highrise";
}

}  // namespace

City Generate(uint64_t seed) {
    Rng rng(seed);
    City city;
    city.seed = seed;
    city.bounds = {-kHalfExtent, -kHalfExtent, kHalfExtent, kHalfExtent};
    city.wallHeight = kWallHeight;
    city.wallThickness = kWallThickness;
    for (int i = 0; i <= kBlocksPerSide; ++i) {
        const double c = RoadCenter(i);
        city.roads.push_back({-kHalfExtent, c - kRoadWidth / 2, kHalfExtent, c + kRoadWidth / 2});
    }
    for (int i = 0; i <= kBlocksPerSide; ++i) {
        const double c = RoadCenter(i);
        city.roads.push_back({c - kRoadWidth / 2, -kHalfExtent, c + kRoadWidth / 2, kHalfExtent});
    }

    // 1. Lots of every block; downtown blocks keep a tower plot, parks have no lots.
    std::vector<Lot> lots;
    std::vector<std::pair<int, Rect>> towerPlots;
    std::vector<std::pair<int, Rect>> parks;
    std::vector<std::pair<int, Rect>> streetBlocks;
    for (int j = 0; j < kBlocksPerSide; ++j) {
        for (int i = 0; i < kBlocksPerSide; ++i) {
            const int block = j * kBlocksPerSide + i;
            const Rect r = BlockRect(i, j);
            if ((i == 1 && j == 4) || (i == 4 && j == 1)) {
                parks.push_back({block, r});
                continue;
            }
            streetBlocks.push_back({block, r});
            const int ring =
                static_cast<int>(std::max(std::abs(i - 2.5), std::abs(j - 2.5)));  // 0, 1 or 2
            const Rect inner = r.Shrunk(kSidewalk);
            std::vector<Rect> areas;
            if (ring == 0) {
                Rect tower;
                DowntownPlots(inner, &tower, &areas);
                towerPlots.push_back({block, tower});
            } else {
                areas.push_back(inner);
            }
            std::vector<Rect> split;
            for (const Rect& a : areas)
                SplitLots(a, rng, split);
            for (const Rect& s : split) {
                Lot lot;
                lot.footprint = s.Shrunk(rng.Range(0, kMaxSetback));
                lot.block = block;
                lot.ring = ring;
                // Stronger blocks gather downtown and on the larger lots, with enough noise that
                // every part of the city has a spread of levels.
                const double area = lot.footprint.width() * lot.footprint.depth();
                lot.score = (2 - ring) * 1.0 + area / 40.0 + rng.Range(0, 1.8);
                lots.push_back(lot);
            }
        }
    }

    // 2. Levels: the highest levels go to the best-scored lots.
    std::vector<std::size_t> order(lots.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lots[a].score > lots[b].score; });
    const std::vector<int> levels = BlockLevelsDescending(static_cast<int>(lots.size()));
    std::vector<int> lotLevel(lots.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        lotLevel[order[k]] = levels[k];

    // 3. Blocks and towers, block by block, then each block's kerb props.
    std::vector<int> perBlock(kBlocksPerSide * kBlocksPerSide, 0);
    std::vector<Building> dest;
    auto addDest = [&](const Rect& f, int block, int level, bool tower) {
        Building b;
        const int n = perBlock[block]++;
        b.tag = "dest";
        b.kind = tower ? "tower" : "block";
        b.layer = kDestLayer;
        b.level = level;
        const Rect blockRect = BlockRect(block % kBlocksPerSide, block / kBlocksPerSide);
        b.yaw = YawTowardKerb(blockRect, f.centerX(), f.centerZ());
        const bool turned = b.yaw % 180 != 0;
        b.x = Round2(f.centerX());
        b.z = Round2(f.centerZ());
        b.sx = Round2(turned ? f.depth() : f.width());
        b.sz = Round2(turned ? f.width() : f.depth());
        if (tower) {
            b.mainLevel = level * 6;
            b.sy = Round2(1.1 * level + 4 + rng.Range(0, 3));
            b.name = "tower_" + TwoDigits(block);
        } else {
            // Chipping a block takes two to three hits of its own level's worth.
            b.mainLevel = 2 * level + rng.RangeInt(0, level + 1);
            // Garages are low and never turn see-through in front of the camera: the trailing
            // "-" marks them.
            b.sy = level <= 2 ? Round2(rng.Range(2.2, 3.0))
                              : Round2(2.4 + 0.6 * level + rng.Range(0, 1.0));
            b.name = std::string(BlockWord(level)) + "_" + TwoDigits(block) + "_" + TwoDigits(n);
            if (level <= 2) b.name += "-";
        }
        dest.push_back(b);
    };
    std::size_t nextTower = 0;
    for (std::size_t k = 0; k < lots.size(); ++k) {
        // Towers come first in their block so the file reads downtown-first per block.
        const int block = lots[k].block;
        while (nextTower < towerPlots.size() && towerPlots[nextTower].first <= block) {
            addDest(towerPlots[nextTower].second, towerPlots[nextTower].first,
                    kTowerLevels[nextTower], true);
            ++nextTower;
        }
        addDest(lots[k].footprint, block, lotLevel[k], false);
    }
    for (; nextTower < towerPlots.size(); ++nextTower)
        addDest(towerPlots[nextTower].second, towerPlots[nextTower].first, kTowerLevels[nextTower],
                true);

    // 4. Props: every park prop stays; the kerb slots are thinned to the exact total.
    std::vector<Building> parkProps;
    for (const auto& [block, rect] : parks)
        AddPark(rect, block, rng, parkProps);
    std::vector<Building> kerbProps;
    for (const auto& [block, rect] : streetBlocks) {
        int n = 0;
        for (const Slot& slot : KerbSlots(rect)) {
            const PropKind& p = PickKerbProp(slot, rng);
            kerbProps.push_back(
                PlaceProp(p, slot.x, slot.z, KerbYaw(p, slot.side),
                          std::string(p.kind) + "_" + TwoDigits(block) + "_k" + TwoDigits(n++)));
        }
    }
    const int wanted = kTotalBuildings - static_cast<int>(dest.size() + parkProps.size());
    std::vector<std::size_t> keep(kerbProps.size());
    std::iota(keep.begin(), keep.end(), 0);
    for (std::size_t i = keep.size(); i > 1; --i)
        std::swap(keep[i - 1],
                  keep[static_cast<std::size_t>(rng.RangeInt(0, static_cast<int>(i)))]);
    if (wanted >= 0 && wanted <= static_cast<int>(keep.size())) keep.resize(wanted);
    std::sort(keep.begin(), keep.end());

    city.buildings = std::move(dest);
    for (std::size_t k : keep)
        city.buildings.push_back(kerbProps[k]);
    city.buildings.insert(city.buildings.end(), parkProps.begin(), parkProps.end());

    // 5. Spawn points at the middle of road segments, facing along the road toward the centre.
    std::vector<SpawnPoint> segments;
    for (int r = 0; r <= kBlocksPerSide; ++r) {
        for (int b = 0; b < kBlocksPerSide; ++b) {
            const double along = BlockRect(b, 0).centerX();
            segments.push_back({along, RoadCenter(r), along < 0 ? 90 : 270});
            segments.push_back({RoadCenter(r), along, along < 0 ? 0 : 180});
        }
    }
    city.spawnPoints = SpreadPick(segments, kSpawnPointCount, rng);

    // 6. Pickups on crossings, spread over the city, kinds taken in turn.
    std::vector<Pickup> crossings;
    for (int j = 0; j <= kBlocksPerSide; ++j)
        for (int i = 0; i <= kBlocksPerSide; ++i)
            crossings.push_back({RoadCenter(i), RoadCenter(j), 0});
    city.pickups = SpreadPick(crossings, kPickupCount, rng);
    for (std::size_t k = 0; k < city.pickups.size(); ++k)
        city.pickups[k].type = static_cast<int>(k % 3);

    // 7. Effect pools in kind order: a crushed prop, an explosion, debris off a city block,
    // any other impact. Sized for twelve tanks busy at once.
    city.pools = {{"crush", 16}, {"explosion", 16}, {"debris", 12}, {"impact", 8}};
    // Entry 0 is the local player's tank; the others go to the bots in spawn order.
    city.colors = {"#1E88E5", "#E53935", "#43A047", "#FDD835", "#8E24AA", "#FB8C00",
                   "#00ACC1", "#D81B60", "#6D4C41", "#7CB342", "#3949AB", "#F4F4F4"};
    return city;
}

std::vector<std::string> Validate(const City& city) {
    std::vector<std::string> problems;
    auto fail = [&](std::string line) { problems.push_back(std::move(line)); };
    const auto& bs = city.buildings;
    if (static_cast<int>(bs.size()) != kTotalBuildings)
        fail("building count " + std::to_string(bs.size()) + ", expected " +
             std::to_string(kTotalBuildings));

    std::vector<Rect> fp;
    fp.reserve(bs.size());
    for (const Building& b : bs)
        fp.push_back(b.Footprint());
    for (std::size_t a = 0; a < bs.size(); ++a) {
        const Building& b = bs[a];
        if (!(b.tag == "dest" && b.layer == kDestLayer) &&
            !(b.tag == "Destructible" && b.layer == kPropLayer))
            fail(b.name + ": tag " + b.tag + " on layer " + std::to_string(b.layer));
        if (b.level < 1 || b.mainLevel < 1) fail(b.name + ": level and strength must be >= 1");
        const Rect& f = fp[a];
        if (f.minX < city.bounds.minX || f.maxX > city.bounds.maxX || f.minZ < city.bounds.minZ ||
            f.maxZ > city.bounds.maxZ)
            fail(b.name + ": outside the walls");
        for (const Rect& road : city.roads)
            if (f.Overlaps(road)) fail(b.name + ": stands on a road");
        for (std::size_t c = a + 1; c < bs.size(); ++c)
            if (f.Overlaps(fp[c])) fail(b.name + " overlaps " + bs[c].name);
    }

    auto onRoad = [&](double x, double z) {
        return std::any_of(city.roads.begin(), city.roads.end(),
                           [&](const Rect& r) { return r.Contains(x, z); });
    };
    auto clearOfBuildings = [&](double x, double z, double margin) {
        return std::none_of(fp.begin(), fp.end(),
                            [&](const Rect& f) { return f.Shrunk(-margin).Contains(x, z); });
    };
    for (std::size_t a = 0; a < city.spawnPoints.size(); ++a) {
        const SpawnPoint& s = city.spawnPoints[a];
        if (!onRoad(s.x, s.z) || !clearOfBuildings(s.x, s.z, 2.0))
            fail("spawn point " + std::to_string(a) + " is not on open road");
        for (std::size_t c = a + 1; c < city.spawnPoints.size(); ++c)
            if (std::hypot(s.x - city.spawnPoints[c].x, s.z - city.spawnPoints[c].z) < 10)
                fail("spawn points " + std::to_string(a) + " and " + std::to_string(c) +
                     " are too close");
    }
    for (std::size_t a = 0; a < city.pickups.size(); ++a)
        if (!onRoad(city.pickups[a].x, city.pickups[a].z) ||
            !clearOfBuildings(city.pickups[a].x, city.pickups[a].z, 1.0))
            fail("pickup " + std::to_string(a) + " is not on open road");
    if (city.spawnPoints.size() < 16) fail("fewer than 16 spawn points");
    if (city.pickups.size() < 12) fail("fewer than 12 pickups");
    if (city.pools.size() != 4) fail("there must be four effect pools");
    if (city.colors.size() != 12) fail("there must be twelve tank colours");
    return problems;
}

}  // namespace citygen
