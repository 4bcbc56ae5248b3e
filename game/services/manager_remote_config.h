#pragma once
// ManagerRemoteConfig: the properties through which remotely configured values enter the game
// (auto-forward and the cross-promotion list), and the scene's fallback list applied when no
// cross-promotion configuration has arrived 8 seconds after start. Its start also begins the
// menu shell's sign-in.
//
// The remote-settings service assigns the two properties by their remote keys, "rcAutoForward"
// and "rcCrossPromote"; the scene binds them.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/services/cross_promote_config.h"

namespace vorx {

class ManagerCrossPromote;

class ManagerRemoteConfig : public Component {
public:
    ManagerRemoteConfig();

    /// A cross-promotion configuration has been applied.
    bool hasSet = false;
    /// Receives the video lists.
    Ref<ManagerCrossPromote> crossPromote;
    /// The fallback cross-promotion configuration (scene data).
    std::string crossPromoteHardCode;

    static constexpr float kFallbackDelay = 8;

    int rcAutoForward() const;
    /// Switches auto-forward through the profile (it persists and applies at once).
    void set_rcAutoForward(int value);
    const std::string& rcCrossPromote() const;
    /// Stores the text and, when it is a valid configuration, hands its lists to crossPromote
    /// and starts it. An invalid text is logged and stored, and changes nothing else.
    void set_rcCrossPromote(const std::string& text);

    /// The fallback: applies crossPromoteHardCode unless a configuration came first.
    void HardCodeDelayed();

    void Start() override;

private:
    const std::string& tag() const;
    /// Checks the fallback text once, at Start: applying it 8 seconds later then takes no
    /// allocation.
    void PrepareFallback();
    /// Stores `text` and hands `lists` on, or logs `notApplied` when there are none.
    void Apply(const std::string& text, std::optional<CrossPromoteLists>& lists,
               std::string_view notApplied);

    bool m_fallbackReady = false;
    /// The fallback text as checked, its lists, and the error line when it is not valid.
    std::string m_fallbackText;
    std::optional<CrossPromoteLists> m_fallback;
    std::string m_fallbackNotApplied;
};

}  // namespace vorx
