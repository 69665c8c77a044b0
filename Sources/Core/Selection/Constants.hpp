/*
 * Collects compile-time limits, time-outs, key codes and literal names under one class used purely
 * as a scope. Some values are written out here; the last group copies its values from the classes
 * that own them, so an edit there reaches users of the older names once they are rebuilt. Most of
 * the includes serve those aliases, and the two static functions likewise pass straight through to
 * the file and URL helpers.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "Core/Actions/ActionError.hpp"
#include "Core/Actions/ActionIcon.hpp"
#include "Core/Actions/Builtin/CalendarAction.hpp"
#include "Core/Actions/Builtin/TextTransformActions.hpp"
#include "Core/Extensions/ScriptEnvironment.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/URL.hpp"

namespace core {

/// Limits, time-outs and literal names whose code is not in Core yet; each moves to the code that
/// uses it when that code arrives. The constants that have found their code live there, and are
/// only named here too so that older callers keep compiling: new code uses them where they live.
/// The system's folders are in `SystemPaths`.
class Constants {
public:
    // The class holds nothing but static members and types, so creating an object is ruled out at
    // compile time.
    Constants() = delete;
    using Path = std::filesystem::path;

    // Not yet owned by any code in Core.
    static constexpr std::int64_t maxURLScanLength = 2000;
    // These counts are signed 64-bit, so comparing one with a container's unsigned `size()` mixes
    // signedness; convert one side explicitly.
    static constexpr std::int64_t storePageLimit = 12;
    static constexpr std::int64_t maxHeaderLinesToScan = 50;
    static constexpr std::int64_t maxConcurrentSyncScriptEvaluations = 4;
    static constexpr std::int64_t axMaxConcurrentInspects = 4;
    static constexpr std::int64_t pasteProbeMaxConcurrent = 4;
    static constexpr std::int64_t webAreaSettleMaxRetries = 6;
    // These three are macOS virtual key codes, which name key positions: 8 is C, 9 is V and 51 is
    // Delete on the ANSI layout. They are neither character codes nor X11 key codes.
    static constexpr std::uint16_t copyVirtualKey = 8;
    static constexpr std::uint16_t vVirtualKey = 9;
    static constexpr std::uint16_t deleteVirtualKey = 51;

    // Seconds.
    static constexpr double pasteboardRestoreDelay = 0.8;
    // The delays are plain doubles, so nothing in the type carries the unit. Wrap them in
    // `std::chrono::duration<double>`; an integer duration such as milliseconds does not accept
    // them without a cast.
    static constexpr double icsCleanupDelay = 20;
    static constexpr double axReadTimeout = 0.5;
    static constexpr double pasteProbeTimeout = 0.4;
    static constexpr double browserScriptTimeout = 1.0;
    static constexpr double pasteboardCopyTimeout = 0.25;
    static constexpr double safariPasteboardCopyTimeout = 0.4;
    // Six waits of this length, the count in `webAreaSettleMaxRetries`, add up to 0.3 seconds, so
    // raising either value lengthens the longest total wait.
    static constexpr double webAreaSettleInterval = 0.05;
    static constexpr double keyboardSelectionDebounceInterval = 0.15;
    static constexpr double defaultMouseHoldDuration = 0.3;
    // Seven days: 7 * 86400 = 604800 seconds.
    static constexpr double outputCacheRetention = 604800;
    // One day: 24 * 3600 = 86400 seconds.
    static constexpr double outputCachePurgeInterval = 86400;

    static constexpr std::string_view defaultAIIconSymbol = "sparkle";
    // These keys start with a capital, unlike the action type names below, and `std::string_view`
    // comparison respects case, so "name" does not equal "Name".
    static constexpr std::string_view extKeyIdentifier = "Identifier";
    static constexpr std::string_view extKeyName = "Name";
    static constexpr std::string_view extKeyActions = "Actions";
    static constexpr std::string_view extKeyTitle = "Title";
    static constexpr std::string_view extKeyIcon = "Icon";
    static constexpr std::string_view extKeyScript = "Script";
    static constexpr std::string_view defaultScriptName = "script.sh";
    // Ends in a dot so that a suffix can be appended directly: "notes" gives "com.custom.notes".
    static constexpr std::string_view customIdentifierPrefix = "com.custom.";
    // Each header field has a "#" and a "//" form, to suit either comment style. The prefix stops
    // at the colon, so cutting its 8 characters off "# Title: Hello" leaves " Hello" with a
    // leading space still to trim.
    static constexpr std::string_view titlePrefixHash = "# Title:";
    static constexpr std::string_view titlePrefixSlash = "// Title:";
    static constexpr std::string_view iconPrefixHash = "# Icon:";
    static constexpr std::string_view iconPrefixSlash = "// Icon:";
    static constexpr std::string_view identifierPrefixHash = "# Identifier:";
    static constexpr std::string_view identifierPrefixSlash = "// Identifier:";
    static constexpr std::string_view manifestFileName = "velloq.json";
    static constexpr std::string_view legacyManifestFileName = "manifest.json";
    // Compare these names whole: "paste" is also the start of "pasteContent", and "copy" the start
    // of "copyContent" and "copyFile", so a prefix test would confuse them.
    static constexpr std::string_view actionTypePaste = "paste";
    static constexpr std::string_view actionTypeCopy = "copy";
    static constexpr std::string_view actionTypePasteContent = "pasteContent";
    static constexpr std::string_view actionTypeCopyContent = "copyContent";
    static constexpr std::string_view actionTypeOpenURL = "openURL";
    static constexpr std::string_view actionTypeFile = "file";
    static constexpr std::string_view actionTypeCopyFile = "copyFile";
    static constexpr std::string_view actionTypeSaveFile = "saveFile";
    // An absolute path, so running it does not depend on a `PATH` lookup.
    static constexpr std::string_view shortcutsBinaryPath = "/usr/bin/shortcuts";
    static constexpr std::string_view disabledActionIDsKey = "disabledActionIDs";

    // Older names of constants that live with their code.
    static constexpr std::int64_t maxTextLength = CaseTransformAction::maxTextLength;
    // The `core::` qualifier is needed because the member being declared already hides the
    // namespace constant of the same name inside its own initialiser. The same holds for
    // `actionErrorDomain`.
    static constexpr std::int64_t actionErrorCode = core::actionErrorCode;
    static constexpr double selectionMaxAge = SelectionMonitoring::selectionMaxAge;
    static constexpr std::string_view actionErrorDomain = core::actionErrorDomain;
    static constexpr std::string_view symbolPrefix = ActionIcon::symbolPrefix;
    static constexpr std::string_view symbolSuffix = ActionIcon::symbolSuffix;
    static constexpr std::string_view customIconPrefix = ActionIcon::customIconPrefix;
    // `auto` takes the type from `ActionIcon`, so a change to the list there needs no matching
    // edit here.
    static constexpr auto imageExtensions = ActionIcon::imageExtensions;
    static constexpr std::string_view defaultIconSymbol = ActionIcon::defaultIconSymbol;
    static constexpr std::string_view icsFilenamePrefix = CalendarAction::icsFilenamePrefix;
    static constexpr std::string_view envVarText = ScriptEnvironment::text;
    static constexpr std::string_view envVarHTML = ScriptEnvironment::html;
    static constexpr std::string_view envVarRTF = ScriptEnvironment::rtf;
    static constexpr std::string_view envVarMatched = ScriptEnvironment::matched;
    static constexpr std::string_view envVarCapturePrefix = ScriptEnvironment::capturePrefix;
    static constexpr std::string_view envVarBundleID = ScriptEnvironment::bundleID;
    static constexpr std::string_view envVarActionID = ScriptEnvironment::actionID;
    static constexpr std::string_view envVarLocale = ScriptEnvironment::locale;
    static constexpr std::string_view envVarLanguage = ScriptEnvironment::language;
    static constexpr std::string_view envVarExtensionDataDir = ScriptEnvironment::extensionDataDirectory;

    /// `files::isWithin`.
    static bool isPathSafe(const Path& destination, const Path& baseDirectory) {
        return files::isWithin(destination, baseDirectory);
    }
    /// `url::isQueryValueAllowed`.
    static bool queryValueAllowed(char c) { return url::isQueryValueAllowed(c); }
};

}  // namespace core
