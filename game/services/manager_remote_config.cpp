#include "game/services/manager_remote_config.h"

#include "engine/core/game_object.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/services/cross_promote_config.h"
#include "game/services/manager_cross_promote.h"
#include "game/storage/util_script.h"

namespace vorx {

ManagerRemoteConfig::ManagerRemoteConfig() {
    RegisterInvoke<&ManagerRemoteConfig::HardCodeDelayed>("HardCodeDelayed");
}

const std::string& ManagerRemoteConfig::tag() const {
    return gameObject()->name;
}

void ManagerRemoteConfig::Start() {
    if (Maintainer* shell = Maintainer::Instance.get()) shell->Init();
    Invoke("HardCodeDelayed", kFallbackDelay);
}

void ManagerRemoteConfig::HardCodeDelayed() {
    if (hasSet) return;
    UtilScript::Log(tag(), "HardCodeDelayed");
    set_rcCrossPromote(crossPromoteHardCode);
}

int ManagerRemoteConfig::rcAutoForward() const {
    return Global::rcAutoForward;
}

void ManagerRemoteConfig::set_rcAutoForward(int value) {
    UtilScript::Log(tag(), "Remote Config Retrieved. Key rcAutoForward");
    Global::set_autoForward(value);
}

const std::string& ManagerRemoteConfig::rcCrossPromote() const {
    return Global::rcCrossPromote;
}

void ManagerRemoteConfig::set_rcCrossPromote(const std::string& text) {
    UtilScript::Log(tag(), "Remote Config Retrieved. Key rcCrossPromote");
    Global::rcCrossPromote = text;
    // The whole text is checked before either list is touched: the ids become file and package
    // names, the addresses are fetched.
    std::string error;
    const std::string platformKey = Global::platform.substr(0, 3);
    std::optional<CrossPromoteLists> lists =
        ParseCrossPromote(text, platformKey, CurrentCrossPromoteLimits(), &error);
    if (!lists) {
        UtilScript::LogError(tag(), "Cross-promotion configuration not applied: " + error);
        return;
    }
    hasSet = true;
    ManagerCrossPromote* target = crossPromote.get();
    if (!target) return;
    target->vidUrls = std::move(lists->urls);
    target->vidIds = std::move(lists->ids);
    target->Setup();
}

}  // namespace vorx
