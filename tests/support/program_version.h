// The program's title and version as the build defines them (the settings
// in game/CMakeLists.txt reach every test program), so that no test writes
// a version of its own.
#pragma once
#include <string>

namespace testsupport {

// "minor.build.revision", as the program's record holds it.
inline std::string VersionText() {
    return std::to_string(ORU_FILE_VERSION_MINOR) + "." + std::to_string(ORU_FILE_VERSION_BUILD) + "." +
           std::to_string(ORU_FILE_VERSION_REVISION);
}

// The start of the window title, before the program's date.
inline std::string TitleWithVersion() { return std::string(ORU_PRODUCT_TITLE) + " v" + VersionText(); }

}  // namespace testsupport
