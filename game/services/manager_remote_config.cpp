/*
 * Takes in remotely configured values and passes them to the profile and to the cross-promotion
 * component. Cross-promotion text is parsed into two lists first, then Apply stores the text and
 * either logs the parse error or moves the lists to the target and starts it. Start parses the
 * scene's fallback text ahead of time and schedules HardCodeDelayed, which uses that result only
 * while no valid configuration has been applied.
 */
#include "game/services/manager_remote_config.h"

#include "engine/core/game_object.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/services/manager_cross_promote.h"
#include "game/storage/util_script.h"

namespace vorx {

ManagerRemoteConfig::ManagerRemoteConfig() {
    // The string must match the one Start passes to Invoke, since the delayed call is looked up by
    // name.
    RegisterInvoke<&ManagerRemoteConfig::HardCodeDelayed>("HardCodeDelayed");
}

const std::string& ManagerRemoteConfig::tag() const {
    return gameObject()->name;
}

namespace {

constexpr std::string_view kNotApplied = "Cross-promotion configuration not applied: ";

std::optional<CrossPromoteLists> Parse(const std::string& text, std::string* notApplied) {
    std::string error;
    std::optional<CrossPromoteLists> lists =
        ParseCrossPromote(text, Global::platform.substr(0, 3), CurrentCrossPromoteLimits(), &error);
    // Written only on failure, so a caller that reuses its string has to clear it first, as
    // PrepareFallback does.
    if (!lists) *notApplied = std::string(kNotApplied) + error;
    return lists;
}

}  // namespace

void ManagerRemoteConfig::Start() {
    if (Maintainer* shell = Maintainer::Instance.get()) shell->Init();
    PrepareFallback();
    Invoke("HardCodeDelayed", kFallbackDelay);
}

void ManagerRemoteConfig::PrepareFallback() {
    m_fallbackText = crossPromoteHardCode;
    m_fallbackNotApplied.clear();
    m_fallback = Parse(m_fallbackText, &m_fallbackNotApplied);
    m_fallbackReady = true;
    // The stored copy of the text is written in place when the fallback applies.
    Global::rcCrossPromote.reserve(m_fallbackText.size());
}

void ManagerRemoteConfig::HardCodeDelayed() {
    // An invalid remote text leaves hasSet false, so the fallback still runs after it.
    if (hasSet) return;
    UtilScript::Log(tag(), "HardCodeDelayed");
    // The text checked at Start, unless the scene changed it since.
    if (m_fallbackReady && crossPromoteHardCode == m_fallbackText) {
        // Apply moves the vectors out of m_fallback, so the prepared result can serve only once; a
        // later call parses the text again.
        m_fallbackReady = false;
        Apply(crossPromoteHardCode, m_fallback, m_fallbackNotApplied);
        return;
    }
    set_rcCrossPromote(crossPromoteHardCode);
}

int ManagerRemoteConfig::rcAutoForward() const {
    return Global::rcAutoForward;
}

void ManagerRemoteConfig::set_rcAutoForward(int value) {
    UtilScript::Log(tag(), "Remote Config Retrieved. Key rcAutoForward");
    // This also updates Global::rcAutoForward, which the getter reads, even when the store refuses
    // the write.
    Global::set_autoForward(value);
}

const std::string& ManagerRemoteConfig::rcCrossPromote() const {
    return Global::rcCrossPromote;
}

void ManagerRemoteConfig::set_rcCrossPromote(const std::string& text) {
    // The whole text is checked before either list is touched: the ids become file and package
    // names, the addresses are fetched.
    std::string notApplied;
    std::optional<CrossPromoteLists> lists = Parse(text, &notApplied);
    Apply(text, lists, notApplied);
}

void ManagerRemoteConfig::Apply(const std::string& text, std::optional<CrossPromoteLists>& lists,
                                std::string_view notApplied) {
    UtilScript::Log(tag(), "Remote Config Retrieved. Key rcCrossPromote");
    Global::rcCrossPromote = text;
    if (!lists) {
        UtilScript::LogError(tag(), notApplied);
        return;
    }
    hasSet = true;
    ManagerCrossPromote* target = crossPromote.get();
    if (!target) return;
    target->vidUrls = std::move(lists->urls);
    target->vidIds = std::move(lists->ids);
    // Both lists must be in place before this call, because an address and its id share an index.
    target->Setup();
}

}  // namespace vorx
