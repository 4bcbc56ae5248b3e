#pragma once
// ManagerRemoteConfig: applies remotely configured values and starts the sign-in flow once
// before the first frame.

#include "engine/core/component.h"

namespace vorx {

class ManagerRemoteConfig : public Component {
public:
    void Start() override;
};

}  // namespace vorx
