// TEloDataObject: a data object that lives in a controller (a curve) and is kept in saved
// configurations in a stored form of a header and a content dictionary; TEloDataTypeList: the
// data object classes by type name, each held as a prototype that makes the others.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "script/objects/dictionary.h"
#include "script/objects/refobj.h"

namespace tarvik::curves {

class TEloDataObject {
public:
    virtual ~TEloDataObject() = default;

    // The name the type list knows the class by.
    virtual std::string TypeName() const = 0;
    // A new empty object of the same class, sharing what the prototype knows of its setting.
    virtual std::unique_ptr<TEloDataObject> CreateNew() const = 0;
    // A new object from its stored form; raises the class's message when the form is not sound.
    virtual std::unique_ptr<TEloDataObject> CreateOpen(const script::TSLObject* header,
                                                       const script::TSLObject* content) const = 0;
    virtual script::Ref<script::TSLDictionary> WriteHeader() const = 0;
    virtual script::Ref<script::TSLDictionary> WriteContent() const = 0;
};

class TEloDataTypeList {
public:
    const char* ClassName() const { return "TEloDataTypeList"; }
    // Raises "EloDataType already registered" for a second class of the same type name.
    void Register(std::unique_ptr<TEloDataObject> prototype);
    // nullptr when no class has that type name.
    const TEloDataObject* Find(const std::string& type_name) const;
    int Count() const noexcept { return static_cast<int>(prototypes_.size()); }

private:
    std::map<std::string, std::unique_ptr<TEloDataObject>> prototypes_;
};

}  // namespace tarvik::curves
