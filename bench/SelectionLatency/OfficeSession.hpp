#pragma once

// How the benchmarks start LibreOffice: its GTK3 plugin with accessibility, and a fresh profile
// that shows neither the tip of the day nor the first-start wizard.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchsupport {

/// Whether `program` is on PATH.
inline bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string rest = path ? path : "";
    for (std::size_t start = 0; start <= rest.size();) {
        const auto end = std::min(rest.find(':', start), rest.size());
        if (::access((std::filesystem::path(rest.substr(start, end - start)) / program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

/// A fresh profile named `name` under `home`.
inline std::filesystem::path libreOfficeProfile(const std::filesystem::path& home, const std::string& name) {
    const std::filesystem::path profile = home / ("lo-" + name);
    std::filesystem::create_directories(profile / "user");
    std::ofstream(profile / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
           "oor:op=\"fuse\"><value>false</value></prop></item>\n"
           "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
           "oor:op=\"fuse\"><value>false</value></prop></item>\n"
           "<item oor:path=\"/org.openoffice.Setup/Office\"><prop oor:name=\"ooSetupInstCompleted\" "
           "oor:op=\"fuse\"><value>true</value></prop></item>\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
           "oor:op=\"fuse\"><value>7.4</value></prop></item>\n"
           "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"UseSystemFileDialog\" "
           "oor:op=\"fuse\"><value>false</value></prop></item>\n"
           "</oor:items>\n";
    return profile;
}

/// `soffice` and its options with the profile `name`; the module ("--writer") goes after the
/// first element. Started again with the same profile, it opens its window in the running
/// process.
inline std::vector<std::string> libreOfficeArguments(const std::filesystem::path& home,
                                                     const std::string& name) {
    return {"soffice", "--norestore", "--nologo", "--nolockcheck",
            "-env:UserInstallation=file://" + libreOfficeProfile(home, name).string()};
}

inline std::vector<std::string> libreOfficeEnvironment() {
    return {"SAL_USE_VCLPLUGIN=gtk3", "NO_AT_BRIDGE=0", "GTK_MODULES=gail:atk-bridge"};
}

}  // namespace benchsupport
