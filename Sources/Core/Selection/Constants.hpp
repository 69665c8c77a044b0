#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

/// Process-wide limits, time-outs and literal names. The system's folders are in `SystemPaths`.
class Constants {
public:
    Constants() = delete;
    using Path = std::filesystem::path;

    static constexpr std::int64_t maxTextLength = 10485760;  // UTF-8 bytes
    static constexpr std::int64_t maxURLScanLength = 2000;
    static constexpr std::int64_t storePageLimit = 12;
    static constexpr std::int64_t maxHeaderLinesToScan = 50;
    static constexpr std::int64_t maxConcurrentSyncScriptEvaluations = 4;
    static constexpr std::int64_t axMaxConcurrentInspects = 4;
    static constexpr std::int64_t pasteProbeMaxConcurrent = 4;
    static constexpr std::int64_t webAreaSettleMaxRetries = 6;
    static constexpr std::int64_t actionErrorCode = 1;
    static constexpr std::uint16_t copyVirtualKey = 8;
    static constexpr std::uint16_t vVirtualKey = 9;
    static constexpr std::uint16_t deleteVirtualKey = 51;

    // Seconds.
    static constexpr double pasteboardRestoreDelay = 0.8;
    static constexpr double icsCleanupDelay = 20;
    static constexpr double axReadTimeout = 0.5;
    static constexpr double pasteProbeTimeout = 0.4;
    static constexpr double browserScriptTimeout = 1.0;
    static constexpr double pasteboardCopyTimeout = 0.25;
    static constexpr double safariPasteboardCopyTimeout = 0.4;
    static constexpr double webAreaSettleInterval = 0.05;
    static constexpr double keyboardSelectionDebounceInterval = 0.15;
    static constexpr double selectionMaxAge = 30;
    static constexpr double defaultMouseHoldDuration = 0.3;
    static constexpr double outputCacheRetention = 604800;
    static constexpr double outputCachePurgeInterval = 86400;

    static constexpr std::string_view actionErrorDomain = "Velloq.ActionError";
    static constexpr std::string_view symbolPrefix = "symbol(";
    static constexpr std::string_view symbolSuffix = ")";
    static constexpr std::string_view customIconPrefix = "custom:";
    static constexpr std::array<std::string_view, 6> imageExtensions = {".png", ".jpg", ".jpeg",
                                                                        ".icns", ".gif", ".svg"};
    static constexpr std::string_view manifestFileName = "velloq.json";
    static constexpr std::string_view legacyManifestFileName = "manifest.json";
    static constexpr std::string_view extKeyIdentifier = "Identifier";
    static constexpr std::string_view extKeyName = "Name";
    static constexpr std::string_view extKeyActions = "Actions";
    static constexpr std::string_view extKeyTitle = "Title";
    static constexpr std::string_view extKeyIcon = "Icon";
    static constexpr std::string_view extKeyScript = "Script";
    static constexpr std::string_view defaultScriptName = "script.sh";
    static constexpr std::string_view defaultIconSymbol = "plus";
    static constexpr std::string_view defaultAIIconSymbol = "sparkle";
    static constexpr std::string_view customIdentifierPrefix = "com.custom.";
    static constexpr std::string_view titlePrefixHash = "# Title:";
    static constexpr std::string_view titlePrefixSlash = "// Title:";
    static constexpr std::string_view iconPrefixHash = "# Icon:";
    static constexpr std::string_view iconPrefixSlash = "// Icon:";
    static constexpr std::string_view identifierPrefixHash = "# Identifier:";
    static constexpr std::string_view identifierPrefixSlash = "// Identifier:";
    static constexpr std::string_view actionTypePaste = "paste";
    static constexpr std::string_view actionTypeCopy = "copy";
    static constexpr std::string_view actionTypePasteContent = "pasteContent";
    static constexpr std::string_view actionTypeCopyContent = "copyContent";
    static constexpr std::string_view actionTypeOpenURL = "openURL";
    static constexpr std::string_view actionTypeFile = "file";
    static constexpr std::string_view actionTypeCopyFile = "copyFile";
    static constexpr std::string_view actionTypeSaveFile = "saveFile";
    static constexpr std::string_view envVarText = "VELLOQ_TEXT";
    static constexpr std::string_view envVarHTML = "VELLOQ_HTML";
    static constexpr std::string_view envVarRTF = "VELLOQ_RTF";
    static constexpr std::string_view envVarMatched = "VELLOQ_MATCHED";
    static constexpr std::string_view envVarCapturePrefix = "VELLOQ_CAPTURE_";
    static constexpr std::string_view envVarBundleID = "VELLOQ_BUNDLE_ID";
    static constexpr std::string_view envVarActionID = "VELLOQ_ACTION_ID";
    static constexpr std::string_view envVarLocale = "VELLOQ_LOCALE";
    static constexpr std::string_view envVarLanguage = "VELLOQ_LANGUAGE";
    static constexpr std::string_view envVarExtensionDataDir = "QUORIN_EXTENSION_DATA_DIR";
    static constexpr std::string_view shortcutsBinaryPath = "/usr/bin/shortcuts";
    static constexpr std::string_view icsFilenamePrefix = "VelloqEvent-";
    static constexpr std::string_view disabledActionIDsKey = "disabledActionIDs";

    /// Whether `destination` is `baseDirectory` or lies below it, after resolving symbolic
    /// links (also of paths that do not exist yet) and "..", compared by path components.
    static bool isPathSafe(const Path& destination, const Path& baseDirectory);

    /// Whether a query value keeps this byte as it is (letters, digits, "-", ".", "_", "~", "/").
    static bool queryValueAllowed(char c);
};

}  // namespace core
