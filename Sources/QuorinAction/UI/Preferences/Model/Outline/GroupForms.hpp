#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/Actions/ActionIcon.hpp"

namespace app {

/// What the group pages read and write: Core's catalogue and groups and the user's overrides
/// (`CoreGroupEditing` in the application, a recording fake in tests). Main thread.
class GroupEditingPort {
  public:
    virtual ~GroupEditingPort() = default;
    virtual const core::ActionList& actions() const = 0;
    virtual const std::vector<core::ActionGroupDef>& groups() const = 0;
    virtual std::vector<std::string> memberActionIDs(const std::string& groupID) const = 0;
    virtual std::optional<core::ActionOverride> override(const std::string& actionID) const = 0;
    virtual void setOverride(const std::string& actionID, const std::optional<std::string>& title,
                             const std::optional<std::string>& symbol, const std::optional<std::string>& text) = 0;
    virtual void updateGroup(const std::string& groupID, const std::string& title, const std::string& iconName,
                             const std::vector<std::string>& memberIDs) = 0;
    virtual void setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs) = 0;
    virtual void ungroup(const std::string& groupID) = 0;
    virtual std::optional<std::string> createGroup(const std::string& title, const std::string& iconName,
                                                   const std::vector<std::string>& memberIDs) = 0;
    virtual std::string displayTitle(const core::Action& action) const = 0;
    virtual core::ActionIcon tableIcon(const core::Action& action) const = 0;
};

/// The texts and trimming both group pages share.
struct GroupPageRules {
    GroupPageRules() = delete;

    static constexpr const char* userGroupCaption = "Shown in the popup bar; its actions open in a second row.";
    /// A group name without the spaces and tabs at its ends (line breaks stay).
    static std::string trimmedName(std::string_view name);
    /// The catalogue's first action with this id.
    static core::ActionPtr action(const core::ActionList& actions, const std::string& id);
};

/// The group editor's state: a user group's name, icon, members and member icons, or an
/// extension group's title and icon override and member order. Every edit stays here until
/// `save`; nothing is read before the first `show`. Main thread.
class GroupEditorForm final {
  public:
    GroupEditorForm(GroupEditingPort& port, std::string groupID) : port_(port), groupID_(std::move(groupID)) {}

    const std::string& groupID() const { return groupID_; }
    /// The user group with the id, none for an extension's group.
    const core::ActionGroupDef* groupDef() const;
    bool isCustomGroup() const { return groupDef() != nullptr; }
    /// A blank name, or an extension's group without members.
    bool saveDisabled() const;
    const char* nameCaption() const;
    const char* footnote() const;

    /// What a member row shows: its title (the id when the action is gone) and icon (none).
    struct MemberPresentation {
        std::string title;
        std::optional<core::ActionIcon> icon;
        bool operator==(const MemberPresentation&) const = default;
    };
    MemberPresentation presentation(const std::string& memberID) const;
    /// The pending custom icon of a member, "" for none.
    std::string memberIcon(const std::string& memberID) const;

    /// Loads the stored group on the first showing; later showings keep the edits.
    void show();
    void setMemberIcon(const std::string& memberID, std::string icon) { memberIconOverrides[memberID] = std::move(icon); }
    /// Moves a member into an insertion gap of the list.
    void move(const std::string& memberID, int gap);
    /// Takes every occurrence of the member out (a user group's).
    void remove(const std::string& memberID);
    /// Writes the name, icon, order and changed member icons.
    void save();
    /// Dissolves a user group without saving the pending edits.
    void ungroup();

    std::string title;
    std::string iconName = "folder";
    std::vector<std::string> memberIDs;
    std::map<std::string, std::string> memberIconOverrides;
    bool isConfirmingUngroup = false;

  private:
    void load();

    GroupEditingPort& port_;
    std::string groupID_;
    bool loaded_ = false;
};

/// The new-group page's state: the chosen actions, the name and the icon. Main thread.
class NewGroupForm final {
  public:
    NewGroupForm(GroupEditingPort& port, std::vector<std::string> memberActionIDs)
        : port_(port), memberActionIDs_(std::move(memberActionIDs)) {}

    const std::vector<std::string>& memberActionIDs() const { return memberActionIDs_; }
    /// The given ids' catalogue actions, in order; ids of no action are left out.
    core::ActionList members() const;
    /// "No actions yet. …", "1 action will be grouped.", "N actions will be grouped.".
    static std::string memberCountText(std::size_t count);
    std::string memberCountText() const { return memberCountText(memberActionIDs_.size()); }
    /// "New Group", else "New Group 2", 3, …: the first title no user group has.
    std::string defaultTitle() const;

    /// Fills an empty title with the default.
    void show();
    /// Creates the group of every given id, under the trimmed title or else the default.
    std::optional<std::string> create();

    std::string title;
    std::string iconName = "folder";

  private:
    GroupEditingPort& port_;
    std::vector<std::string> memberActionIDs_;
};

}  // namespace app
