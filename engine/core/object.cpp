#include "engine/core/object.h"

#include <vector>

#include "engine/core/assert.h"

namespace vorx {
namespace {

// Process-wide: handles stay valid (and read null) across scene reloads. The generations sit in
// an array of their own: handle checks read them from everywhere, every frame.
struct Registry {
    std::vector<uint32_t> generations;
    std::vector<bool> used;
    std::vector<uint32_t> freeList;
    int nextInstanceId = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

namespace detail {
const uint32_t* slotGenerations = nullptr;
}  // namespace detail

Object::Object() {
    Registry& r = registry();
    if (!r.freeList.empty()) {
        m_slot = r.freeList.back();
        r.freeList.pop_back();
    } else {
        m_slot = static_cast<uint32_t>(r.generations.size());
        r.generations.push_back(1);
        r.used.push_back(false);
        detail::slotGenerations = r.generations.data();
        // The free list never holds more than every slot: with room for them all, freeing an
        // object allocates nothing.
        r.freeList.reserve(r.generations.capacity());
    }
    VORX_ASSERT(!r.used[m_slot] && "registry slot handed out twice");
    r.used[m_slot] = true;
    m_generation = r.generations[m_slot];
    m_instanceId = r.nextInstanceId++;
}

void Object::Renew() {
    Registry& r = registry();
    uint32_t& generation = r.generations[m_slot];
    ++generation;
    if (generation == 0) generation = 1;
    m_generation = generation;
    m_instanceId = r.nextInstanceId++;
}

Object::~Object() {
    Registry& r = registry();
    r.used[m_slot] = false;
    uint32_t& generation = r.generations[m_slot];
    ++generation;  // every handle to this object now reads null
    if (generation == 0) generation = 1;
    r.freeList.push_back(m_slot);
}

}  // namespace vorx
