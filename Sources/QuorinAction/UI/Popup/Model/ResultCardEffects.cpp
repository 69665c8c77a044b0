/*
 * Checks the payload's file first in each method, so a payload holding both a file and text acts
 * on the file's URL and ignores the text; the error and streaming flags play no part.
 */
#include "QuorinAction/UI/Popup/Model/ResultCardEffects.hpp"

namespace app {

core::ActionResult ResultCardEffects::paste(const ResultCardPayload& payload) {
    if (payload.file) return core::result::SaveFile{payload.file->url()};
    return core::result::Paste{payload.text};
}

core::ActionResult ResultCardEffects::copy(const ResultCardPayload& payload) {
    if (payload.file) return core::result::CopyFile{payload.file->url()};
    return core::result::Copy{payload.text};
}

std::optional<core::ActionResult> ResultCardEffects::save(const ResultCardPayload& payload) {
    if (payload.file) return core::ActionResult(core::result::SaveFile{payload.file->url()});
    return std::nullopt;
}

}  // namespace app
