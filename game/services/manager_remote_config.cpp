#include "game/services/manager_remote_config.h"

#include "game/frontend/maintainer.h"

namespace vorx {

void ManagerRemoteConfig::Start() {
    if (Maintainer* shell = Maintainer::Instance.get()) shell->Init();
}

}  // namespace vorx
