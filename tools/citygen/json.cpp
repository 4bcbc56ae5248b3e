/*
 * Turns a finished city into the text of the arena file. ToJson writes the outer object by hand
 * and lets the JSON library format the values inside it, then passes each group of elements
 * through AppendList, which gives every element its own line. One vector is refilled for group
 * after group, and the buildings come last because they close the object without a trailing comma.
 * Keys appear in the order they are written here, since the ordered JSON type keeps insertion
 * order.
 */
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/citygen/city.h"

namespace citygen {
namespace {

using Json = nlohmann::ordered_json;

// One array as one element per line, so a diff of two cities reads building by building.
void AppendList(std::string& out, const char* key, const std::vector<Json>& items, bool last) {
    out += "\"";
    out += key;
    out += "\":[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += items[i].dump();
        // The last element gets no comma, as JSON forbids a trailing one; an empty list still
        // gives a valid "[" and "]" pair.
        if (i + 1 < items.size()) out += ",";
        out += "\n";
    }
    out += last ? "]\n" : "],\n";
}

}  // namespace

std::string ToJson(const City& city) {
    std::string out = "{\n\"format\":1,\n";
    out += "\"seed\":" + std::to_string(city.seed) + ",\n";
    const Json bounds = {{"min", {city.bounds.minX, city.bounds.minZ}},
                         {"max", {city.bounds.maxX, city.bounds.maxZ}},
                         {"wallHeight", city.wallHeight},
                         {"wallThickness", city.wallThickness}};
    out += "\"bounds\":" + bounds.dump() + ",\n";
    out += "\"colors\":" + Json(city.colors).dump() + ",\n";

    std::vector<Json> items;
    for (const Pool& p : city.pools)
        items.push_back({{"kind", p.kind}, {"size", p.size}});
    AppendList(out, "pools", items, false);

    // Emptied before each refill, or the pools would be written again among the roads.
    items.clear();
    // Roads go out as centre and size instead of corners: x from 0 to 10 and z from -2 to 2 gives
    // pos [5,0] and size [10,4].
    for (const Rect& r : city.roads)
        items.push_back({{"pos", {r.centerX(), r.centerZ()}}, {"size", {r.width(), r.depth()}}});
    AppendList(out, "roads", items, false);

    items.clear();
    for (const SpawnPoint& s : city.spawnPoints)
        items.push_back({{"pos", {s.x, s.z}}, {"yaw", s.yaw}});
    AppendList(out, "spawnPoints", items, false);

    items.clear();
    for (const Pickup& p : city.pickups)
        items.push_back({{"pos", {p.x, p.z}}, {"type", p.type}});
    AppendList(out, "pickups", items, false);

    items.clear();
    // The size is the local one, before yaw, so a reader has to apply the yaw to get the world
    // footprint.
    for (const Building& b : city.buildings)
        items.push_back({{"name", b.name},
                         {"tag", b.tag},
                         {"layer", b.layer},
                         {"kind", b.kind},
                         {"level", b.level},
                         {"mainLevel", b.mainLevel},
                         {"pos", {b.x, b.z}},
                         {"size", {b.sx, b.sy, b.sz}},
                         {"yaw", b.yaw}});
    AppendList(out, "buildings", items, true);
    out += "}\n";
    return out;
}

}  // namespace citygen
