#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

// Pictures the popup tests leave for a person to look at: under $VELLOQ_TEST_ARTIFACTS when set,
// else the build's test-artifacts folder, one folder per test.

namespace bartest {

inline std::filesystem::path artifactFolder() {
    const char* chosen = std::getenv("VELLOQ_TEST_ARTIFACTS");
    std::filesystem::path root = chosen && *chosen ? std::filesystem::path(chosen) : std::filesystem::path(VELLOQ_TEST_ARTIFACT_DIR);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info) root /= std::string(info->test_suite_name()) + "." + info->name();
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    return root;
}

/// Saves `image` as `<name>.png` in the test's artifact folder; answers whether it was written.
inline bool saveArtifact(const QImage& image, const std::string& name) {
    const auto path = artifactFolder() / (name + ".png");
    return image.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace bartest
