// For window tests under the leak checker.
#pragma once
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Mesa's driver is unloaded at exit with blocks it never frees; kept mapped, the leak
// checker can name it and its suppression applies.
inline void pin_gl_driver() {
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
