#pragma once
// One event of the ads service, with member-function handlers.
//
// A handler is a member function of some object, `void Handle(RewardedVideo& sender,
// const Args& args)`, identified by the object and the function together:
//
//   video.OnAdLoaded.Subscribe<&ManagerAds::HandleRewardBasedVideoLoaded>(this);
//   video.OnAdLoaded.Unsubscribe<&ManagerAds::HandleRewardBasedVideoLoaded>(this);
//
// Subscribing twice calls the handler twice; unsubscribing removes the latest of them. The
// service raises events on the main thread only. A handler unsubscribed while the event is being
// raised is not called any more in that raise; one subscribed meanwhile waits for the next.

#include <cstddef>
#include <vector>

namespace vorx::ads {

class RewardedVideo;

/// Event data of events that carry none.
struct AdEventArgs {};

template <class Args>
class AdEvent {
public:
    /// Adds `Method` of `target` as a handler, called after those added before it.
    template <auto Method, class T>
    void Subscribe(T* target) {
        m_handlers.push_back({target, &Thunk<Method, T>});
    }
    /// Removes the latest subscription of `Method` on `target`; nothing when there is none.
    template <auto Method, class T>
    void Unsubscribe(T* target) {
        Remove(m_handlers, target, &Thunk<Method, T>);
        if (m_raiseDepth > 0) Remove(m_raising, target, &Thunk<Method, T>, /*keepSlot=*/true);
    }
    /// Handlers subscribed now.
    int subscriberCount() const { return static_cast<int>(m_handlers.size()); }
    /// Drops every handler.
    void Clear() {
        m_handlers.clear();
        for (Handler& h : m_raising)
            h.call = nullptr;
    }

    /// Calls every handler in subscription order (the service's side).
    void Raise(RewardedVideo& sender, const Args& args) {
        if (m_raiseDepth > 0) {  // raised again from a handler: that raise gets its own list
            std::vector<Handler> copy = m_handlers;
            for (const Handler& h : copy)
                h.call(h.target, sender, args);
            return;
        }
        m_raising = m_handlers;
        ++m_raiseDepth;
        for (size_t i = 0; i < m_raising.size(); ++i)
            if (Handler h = m_raising[i]; h.call) h.call(h.target, sender, args);
        --m_raiseDepth;
        m_raising.clear();
    }

private:
    using Call = void (*)(void* target, RewardedVideo& sender, const Args& args);
    struct Handler {
        void* target;
        Call call;
    };

    template <auto Method, class T>
    static void Thunk(void* target, RewardedVideo& sender, const Args& args) {
        (static_cast<T*>(target)->*Method)(sender, args);
    }

    static void Remove(std::vector<Handler>& list, void* target, Call call, bool keepSlot = false) {
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].target == target && list[i].call == call) {
                if (keepSlot)
                    list[i].call = nullptr;
                else
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

    std::vector<Handler> m_handlers;
    std::vector<Handler> m_raising;  // the list of the raise under way
    int m_raiseDepth = 0;
};

}  // namespace vorx::ads
