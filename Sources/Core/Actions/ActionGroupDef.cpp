/*
 * Turns lists of user groups into settings documents and back. Writing wraps the list as version 1
 * and leaves the elements to encodeList; the readers share decodeList and differ in how they treat
 * failure: decode lets a thrown error through, decodeOrEmpty turns it into an empty list, and
 * isDecodable reports it as false. A hash that follows equality completes the type.
 */
#include "Core/Actions/ActionGroupDef.hpp"

#include <exception>
#include <functional>

#include "Core/Settings/SettingsDocument.hpp"

namespace core {
namespace {

using GroupList = std::vector<ActionGroupDef>;

json::Json encodeList(const GroupList& groups) {
    auto array = json::Json::array();
    for (const auto& group : groups) array.push_back(group.toJson());
    return array;
}

GroupList decodeList(const json::Json& value) {
    if (!value.is_array()) throw json::typeMismatch("groups", "an array");
    GroupList groups;
    groups.reserve(value.size());
    // One element that fromJson refuses throws out of the loop, so a list is read whole or not at
    // all.
    for (const auto& element : value) groups.push_back(ActionGroupDef::fromJson(element));
    return groups;
}

}  // namespace

json::Json ActionGroupDef::toJson() const {
    return json::Json{
        {"id", id}, {"title", title}, {"iconName", iconName}, {"memberActionIDs", memberActionIDs}};
}

ActionGroupDef ActionGroupDef::fromJson(const json::Json& object) {
    json::asObject(object, "group");
    return ActionGroupDef{json::required<std::string>(object, "id"),
                          json::required<std::string>(object, "title"),
                          json::required<std::string>(object, "iconName"),
                          json::required<std::vector<std::string>>(object, "memberActionIDs")};
}

std::string ActionGroupDef::encode(const GroupList& groups) {
    return SettingsDocument<GroupList>{1, groups}.encoded(encodeList);
}

GroupList ActionGroupDef::decode(std::string_view bytes) {
    const auto document = SettingsDocument<GroupList>::decode(bytes, decodeList);
    return document ? document->payload : GroupList{};
}

GroupList ActionGroupDef::decodeOrEmpty(const std::optional<std::string>& bytes) {
    // Absent or empty bytes are answered here and never reach the parser.
    if (!bytes || bytes->empty()) return {};
    try {
        return decode(*bytes);
    } catch (const std::exception&) {
        return {};
    }
}

bool ActionGroupDef::isDecodable(std::string_view bytes) {
    try {
        return SettingsDocument<GroupList>::decode(bytes, decodeList).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace core

// The fields that == compares all go in, in order, so equal groups hash alike; the member lists a,
// b and b, a are unequal and generally hash differently too.
std::size_t std::hash<core::ActionGroupDef>::operator()(const core::ActionGroupDef& group) const noexcept {
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const std::hash<std::string> text;
    mix(text(group.id));
    mix(text(group.title));
    mix(text(group.iconName));
    mix(group.memberActionIDs.size());
    for (const auto& member : group.memberActionIDs) mix(text(member));
    return seed;
}
