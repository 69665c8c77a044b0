#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Core/Actions/FileOutputKind.hpp"

namespace core {

/// A file produced by an action. Not changed after construction.
class FileOutputPayload {
  public:
    /// The file name is reduced to one safe component: its last path component, or none when
    /// that is empty, "." or "..".
    FileOutputPayload(std::filesystem::path url, std::optional<std::string> filename = std::nullopt,
                      std::optional<std::string> mimeType = std::nullopt, bool isTemporary = false);

    const std::filesystem::path& url() const { return url_; }
    /// The name to show and to save under.
    const std::optional<std::string>& filename() const { return filename_; }
    const std::optional<std::string>& mimeType() const { return mimeType_; }
    /// The file was created just for this result (not a file that existed before).
    bool isTemporary() const { return isTemporary_; }

    /// `filename`, else the last path component of `url`.
    std::string displayName() const;
    /// The lower-cased extension of `displayName`, without the dot; empty when there is none.
    std::string fileExtension() const;
    FileOutputKind kind() const;
    bool isImage() const { return kind() == FileOutputKind::image; }

    bool operator==(const FileOutputPayload&) const = default;

  private:
    std::filesystem::path url_;
    std::optional<std::string> filename_ = std::nullopt;
    std::optional<std::string> mimeType_ = std::nullopt;
    bool isTemporary_ = false;
};

}  // namespace core
