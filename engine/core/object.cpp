#include "engine/core/object.h"

#include <vector>

#include "engine/core/assert.h"

namespace vorx {
namespace {

struct Slot {
    uint32_t generation = 1;
    bool used = false;
};

// Process-wide: handles stay valid (and read null) across scene reloads.
struct Registry {
    std::vector<Slot> slots;
    std::vector<uint32_t> freeList;
    int nextInstanceId = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

namespace detail {
uint32_t SlotGeneration(uint32_t slot) {
    const Registry& r = registry();
    return slot < r.slots.size() ? r.slots[slot].generation : 0;
}
}  // namespace detail

Object::Object() {
    Registry& r = registry();
    if (!r.freeList.empty()) {
        m_slot = r.freeList.back();
        r.freeList.pop_back();
    } else {
        m_slot = static_cast<uint32_t>(r.slots.size());
        r.slots.push_back({});
    }
    Slot& s = r.slots[m_slot];
    VORX_ASSERT(!s.used && "registry slot handed out twice");
    s.used = true;
    m_generation = s.generation;
    m_instanceId = r.nextInstanceId++;
}

Object::~Object() {
    Registry& r = registry();
    Slot& s = r.slots[m_slot];
    s.used = false;
    ++s.generation;  // every handle to this object now reads null
    if (s.generation == 0) s.generation = 1;
    r.freeList.push_back(m_slot);
}

}  // namespace vorx
