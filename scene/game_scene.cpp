#include "engine/core/scene.h"
