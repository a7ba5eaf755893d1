// Directories and their tree nodes.
#include "params/dir_parameters.h"

#include "devices/project_tree_rules.h"

namespace tarvik::params {

namespace {

// USER, SERVICE and DEVELOPER bits of one kind (read: shift 0, write: shift 1) as node masks.
uint8_t NodeMask(uint8_t permission, int shift) {
    // Read bits sit at 0x01, 0x04 and 0x10, with write bits one place higher: permission 0x05
    // gives user and service read access and no write access.
    uint8_t mask = 0;
    if (permission & (0x01 << shift)) mask |= devices::kUserAccess;
    if (permission & (0x04 << shift)) mask |= devices::kServiceAccess;
    if (permission & (0x10 << shift)) mask |= devices::kDeveloperAccess;
    return mask;
}

}  // namespace

TGenericDirParameter::TGenericDirParameter(TParameterOwner& owner, const script::TSLNamedCollection* description,
                                           std::string type_name, int image)
    : TParameter(owner, description, std::move(type_name)) {
    node_.caption = Caption();
    node_.text = Caption();
    node_.image_index = image;
    node_.view_kind = kParameterView;
    // The owner's login name picks the attribute; only the exact text "DEVELOPER" gets the
    // developer one.
    node_.attribute = owner.UserName() == "DEVELOPER" ? devices::kDeveloperLoginAttribute : devices::kOtherLoginAttribute;
    // The masks follow the permission as it is at this point; roots change the permission
    // afterwards and must call UpdateMasks again.
    UpdateMasks();
}

TGenericDirParameter::~TGenericDirParameter() {
    // Detaching first keeps the parent node from listing this node after it is destroyed.
    HideNode();
    // Nodes of child directories still point here: they have no parent node any more.
    for (TParameter* child : Children())
        if (auto* dir = dynamic_cast<TGenericDirParameter*>(child); dir && dir->node_parent_ == &node_)
            dir->node_parent_ = nullptr;
}

void TGenericDirParameter::UpdateMasks() {
    node_.access_masks[0] = NodeMask(Permission(), 0);
    node_.access_masks[1] = NodeMask(Permission(), 1);
}

void TGenericDirParameter::Rename(std::string caption) {
    SetCaption(std::move(caption));
    node_.caption = Caption();
    node_.text = Caption();
}

void TGenericDirParameter::ShowNodeUnder(devices::TModelItem& parent) {
    // Hiding first keeps the node listed under one parent only, even when this is called twice
    // with the same parent.
    HideNode();
    parent.children.push_back(&node_);
    node_parent_ = &parent;
}

void TGenericDirParameter::HideNode() {
    if (!node_parent_) return;
    node_parent_->Remove(&node_);
    node_parent_ = nullptr;
}

void TGenericDirParameter::AddChild(TParameter& child) {
    TParameter::AddChild(child);
    // Only directories own a node; other children are added without touching the tree.
    if (auto* dir = dynamic_cast<TGenericDirParameter*>(&child)) dir->ShowNodeUnder(node_);
}

TDirectoryParameter::TDirectoryParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TGenericDirParameter(owner, description, "Directory", kDirectoryImage) {
    SetPropertyGroup("Parameter Directory");
}

TClassDirParameter::TClassDirParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TGenericDirParameter(owner, description, "ClassDir", description ? kDirectoryImage : kRootImage) {
    if (description) return;
    Rename("cfg");
    SetPermission(kRootPermission);
    // Recomputing is needed because the base constructor derived the masks from the permission
    // before SetPermission changed it.
    UpdateMasks();
    SetFlags(kFlagVisible);
}

TRootDirParameter::TRootDirParameter(TParameterOwner& owner, std::string caption)
    : TGenericDirParameter(owner, nullptr, "", kRootImage) {
    Rename(std::move(caption));
    SetPermission(kRootPermission);
    UpdateMasks();
    SetFlags(kFlagVisible);
}

}  // namespace tarvik::params
