#pragma once
// The channel budget: a fixed number of mixer channels shared by every sound effect. A new
// sound takes a free channel; with none free it takes the channel of the least important sound
// playing (the oldest among equals) unless every playing sound matters more than it does.

#include <cstdint>
#include <vector>

namespace vorx {

class ChannelBudget {
public:
    /// What Acquire decided.
    struct Grant {
        /// The channel to play on; -1 when the sound is dropped.
        int channel = -1;
        /// The channel was playing another sound, which must be stopped first.
        bool stolen = false;
    };

    /// `channels` channels, all free.
    explicit ChannelBudget(int channels);

    /// A channel for a sound of `priority` (higher matters more): the lowest free channel, else
    /// the playing one with the lowest priority, the oldest among equals, when that priority is
    /// not above `priority`. The channel is marked busy with this sound.
    Grant Acquire(int priority);
    /// The sound on `channel` ended or was stopped; out-of-range channels are ignored.
    void Release(int channel);
    /// Frees every channel.
    void ReleaseAll();

    int channelCount() const { return static_cast<int>(m_slots.size()); }
    /// `channel` holds a sound (false out of range).
    bool busy(int channel) const;
    /// Channels holding a sound.
    int busyCount() const;

private:
    struct Slot {
        bool busy = false;
        int priority = 0;
        uint64_t order = 0;  // when the sound started; smaller is older
    };
    std::vector<Slot> m_slots;
    uint64_t m_next = 0;
};

}  // namespace vorx
