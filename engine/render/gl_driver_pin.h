#pragma once
// Leak-checked builds only: keeps the GL driver that Mesa loaded mapped until the process ends.
//
// Mesa's software driver keeps a few hundred bytes per context for good; LeakSanitizer reports
// them at exit, and they are suppressed by the driver's module name. Mesa unloads the driver
// when the last display closes, after which the leak's frames name no module and cannot be
// matched. Marking the loaded driver "no delete" keeps it mapped, so the suppression holds. In
// other builds this does nothing.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace vorx::detail {

inline void PinGlDriverForLeakChecks() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace vorx::detail
#else
namespace vorx::detail {
inline void PinGlDriverForLeakChecks() {}
}  // namespace vorx::detail
#endif
