/*
 * Keeps one prototype per type name in a map. Register refuses a second prototype for a name it
 * already holds. Find lends a pointer to the held prototype and keeps ownership.
 */
#include "curves/elo_data_object.h"

#include "platform/exception.h"

namespace tarvik::curves {

void TEloDataTypeList::Register(std::unique_ptr<TEloDataObject> prototype) {
    // The name is read before the move below, because the move leaves prototype empty.
    std::string name = prototype->TypeName();
    if (prototypes_.contains(name)) throw Exception("EloDataType already registered");
    prototypes_.emplace(std::move(name), std::move(prototype));
}

const TEloDataObject* TEloDataTypeList::Find(const std::string& type_name) const {
    const auto at = prototypes_.find(type_name);
    return at == prototypes_.end() ? nullptr : at->second.get();
}

}  // namespace tarvik::curves
