/*
 * Hands out entries of a fixed table, one per mixer channel. Acquire marks a slot busy and stamps
 * it from a rising counter; Release and ReleaseAll clear just the busy flag, leaving old priority
 * and order to be overwritten by the next Acquire. Stopping the replaced sound is left to the
 * caller, told by Grant::stolen.
 */
#include "engine/audio/channel_budget.h"

#include <algorithm>

namespace vorx {

// A negative count gives an empty table, from which Acquire returns channel -1.
ChannelBudget::ChannelBudget(int channels) : m_slots(static_cast<size_t>(std::max(channels, 0))) {}

ChannelBudget::Grant ChannelBudget::Acquire(int priority) {
    int victim = -1;
    for (int i = 0; i < channelCount(); ++i) {
        const Slot& s = m_slots[static_cast<size_t>(i)];
        if (!s.busy) {
            victim = i;
            break;
        }
        if (victim < 0) {
            victim = i;
            continue;
        }
        const Slot& v = m_slots[static_cast<size_t>(victim)];
        if (s.priority < v.priority || (s.priority == v.priority && s.order < v.order)) victim = i;
    }
    Grant grant;
    if (victim < 0) return grant;
    Slot& slot = m_slots[static_cast<size_t>(victim)];
    // An equal priority still steals: with 5, 3 and 3 playing, a new 3 replaces the older 3, while
    // a new 2 is dropped.
    if (slot.busy && slot.priority > priority) return grant;
    grant.channel = victim;
    grant.stolen = slot.busy;
    slot = {true, priority, ++m_next};
    return grant;
}

void ChannelBudget::Release(int channel) {
    if (channel >= 0 && channel < channelCount())
        m_slots[static_cast<size_t>(channel)].busy = false;
}

void ChannelBudget::ReleaseAll() {
    for (Slot& s : m_slots)
        s.busy = false;
}

bool ChannelBudget::busy(int channel) const {
    return channel >= 0 && channel < channelCount() && m_slots[static_cast<size_t>(channel)].busy;
}

int ChannelBudget::busyCount() const {
    return static_cast<int>(
        std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.busy; }));
}

}  // namespace vorx
