// XDG_DATA_DIRS set for the length of a test, with the installed added font looked for afresh
// before and after.
#pragma once
#include <stdlib.h>

#include <string>

#include "present/unifont.h"

struct DataDirs {
    std::string saved;
    int had;
    explicit DataDirs(const char* value) {
        const char* old = getenv("XDG_DATA_DIRS");
        had = old != nullptr;
        if (old) saved = old;
        if (value) setenv("XDG_DATA_DIRS", value, 1);
        else unsetenv("XDG_DATA_DIRS");
        forgetInstalledUnifont();
    }
    ~DataDirs() {
        if (had) setenv("XDG_DATA_DIRS", saved.c_str(), 1);
        else unsetenv("XDG_DATA_DIRS");
        forgetInstalledUnifont();
    }
    DataDirs(const DataDirs&) = delete;
    DataDirs& operator=(const DataDirs&) = delete;
};
