// Directories: parameters that group others and own a project tree node ("Directory",
// "ClassDir", the device's root and the configuration root "cfg").
#pragma once

#include <string>

#include "devices/model.h"
#include "params/parameter.h"

namespace tarvik::params {

inline constexpr int kRootImage = 20;
inline constexpr int kDirectoryImage = 21;
// The view kind of directory nodes: the parameter list of the directory.
inline constexpr const char* kParameterView = "Parameters";

class TGenericDirParameter : public TParameter {
public:
    // The node gets the caption, the image, the owner's parameter view factory, the attribute
    // 0x40 for a "DEVELOPER" login (else 0x20) and the access masks of the permission: column 0
    // from the read bits, column 1 from the write bits (USER 0x1B, SERVICE 0x20, DEVELOPER 0x40).
    TGenericDirParameter(TParameterOwner& owner, const script::TSLNamedCollection* description, std::string type_name,
                         int image);
    ~TGenericDirParameter() override;

    // A directory added here moves its node under this directory's node.
    void AddChild(TParameter& child) override;
    devices::TModelItem* TreeNode() override { return &node_; }

    // Puts the node under `parent` (the device's node for a root), taking it from where it was.
    void ShowNodeUnder(devices::TModelItem& parent);
    void HideNode();

protected:
    // Sets the caption of the parameter and its node; for roots, which have no description.
    void Rename(std::string caption);
    // Recomputes the masks after the permission changed.
    void UpdateMasks();

private:
    devices::TModelItem node_;
    devices::TModelItem* node_parent_ = nullptr;
};

class TDirectoryParameter final : public TGenericDirParameter {
public:
    TDirectoryParameter(TParameterOwner& owner, const script::TSLNamedCollection* description);
    const char* ClassName() const override { return "TDirectoryParameter"; }
};

// With a description a plain directory without property group; without one the configuration
// root "cfg" (image 20, visible).
class TClassDirParameter final : public TGenericDirParameter {
public:
    TClassDirParameter(TParameterOwner& owner, const script::TSLNamedCollection* description);
    const char* ClassName() const override { return "TClassDirParameter"; }
};

// The root of a device's tree: image 20, visible, readable at every level, no UPID.
class TRootDirParameter final : public TGenericDirParameter {
public:
    TRootDirParameter(TParameterOwner& owner, std::string caption);
    const char* ClassName() const override { return "TRootDirParameter"; }
};

}  // namespace tarvik::params
