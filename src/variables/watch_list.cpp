/*
 * Adds items to a device's user sections of a variable service and removes them from those
 * sections. Each add checks its input in a fixed order: the variable class where one is named, the
 * address where one is given, and then the section through UserSection. UserSection refuses a
 * blank section or item name, a section that is not a user section, and a live item of the same
 * name, and only then makes a missing section. A failed check therefore leaves no new section
 * behind. The item is then made by the service's AddItem and completed from a source's
 * description, a UPID or a parsed address.
 */
#include "variables/watch_list.h"

#include "platform/blanks.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "variables/dir_item.h"
#include "variables/var_address.h"
#include "variables/var_item.h"
#include "variables/var_types.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tarvik::variables {

namespace {

// The user section to add to, made when missing; checked before anything is made.
TDirItem& UserSection(TVariableService& service, const std::string& section, const std::string& name) {
    if (TrimBlanks(section).empty()) throw Exception("A watch list needs a section name");
    if (TrimBlanks(name).empty()) throw Exception("A watched item needs a name");
    TDirItem* dir = service.FindDir(section);
    if (dir && dir->Kind() != TDirKind::User) throw Exception("'" + section + "' is not a user section");
    // Only a live item blocks the name. An item of that name marked kStateDeleted lets the new one
    // be added.
    if (dir && dir->FindItem(name) && !dir->FindItem(name)->TestState(kStateDeleted))
        throw Exception("'" + section + "' already holds '" + name + "'");
    // A new section takes the section text as both its name and its caption, and gets user read
    // and write rights.
    return dir ? *dir : service.CreateDir(section, section, TDirKind::User, kUserRead | kUserWrite);
}

void CheckClass(const std::string& type) {
    if (!TVariableService::Classes().HasClass(type))
        throw Exception(Format("TVariableManager.CreateItem: variable class '%s' not registered", type));
}

}  // namespace

TVarItem& AddWatch(TVariableService& service, const std::string& section, const TVarItem& source) {
    TDirItem& dir = UserSection(service, section, source.Name());
    // Everything the item describes of itself (its choices too), but a value nobody read.
    const script::Ref<script::TSLDictionary> description = source.Describe();
    if (!source.Known()) description->RemoveObject("Data");
    // The item is made with the source's name, caption, addressing and class. The description is
    // then loaded over it, and the UUID is copied on its own afterwards.
    TVarItem& item = service.AddItem(dir, source.Name(), source.Caption(), source.Addressing(), -1, source.VarType());
    item.LoadDescription(*description);
    item.UUID = source.UUID;
    return item;
}

TVarItem& AddWatchByUPID(TVariableService& service, const std::string& section, int32_t upid,
                         const std::string& caption, const std::string& type, int32_t uuid) {
    // The class is checked before UserSection, so an unregistered type throws before any section
    // is made.
    CheckClass(type);
    // The item is named by the decimal UPID, for example 4711 becomes "4711". Watching the same
    // UPID twice in one section therefore hits the "already holds" check.
    const std::string name = std::to_string(upid);
    TDirItem& dir = UserSection(service, section, name);
    TVarItem& item = service.AddItem(dir, name, caption, TAddressing::ByUPID, -1, type);
    item.UPID = upid;
    item.UUID = uuid;
    // Items watched by UPID start in the Scaled display format.
    item.SetDisplayMode(values::TValueFormat::Scaled);
    return item;
}

TVarItem& AddWatchByAddress(TVariableService& service, const std::string& section, const std::string& name,
                            const std::string& address, const std::string& type) {
    CheckClass(type);
    // The address is parsed with the bit flag set only when the type's code equals that of
    // "Bool16". A bad address throws here, before the section exists.
    const TVarAddress parsed = ParseAddressText(address, VarTypeCode(type) == VarTypeCode("Bool16"));
    TDirItem& dir = UserSection(service, section, name);
    // The name is also used as the caption, because no caption is passed for address items.
    TVarItem& item = service.AddItem(dir, name, name, TAddressing::ByAddress, -1, type);
    item.Address = parsed;
    return item;
}

void RemoveWatch(TVariableService& service, const std::string& section, const std::string& name) {
    TDirItem* dir = service.FindDir(section);
    // A missing section and a non-user section give the same message. Looking up and deleting the
    // item is left to DeleteItem.
    if (!dir || dir->Kind() != TDirKind::User) throw Exception("'" + section + "' is not a user section");
    service.DeleteItem(*dir, name);
}

}  // namespace tarvik::variables
