// TDLLScriptClass: a script class from a class library loaded at run time, over the C
// interface of class_library_abi.h; and the built-in "loadclass" that announces a library's
// classes.
#pragma once

#include <cstdint>
#include <string>

#include "script/interp/procedure_objects.h"
#include "scriptclasses/class_library_abi.h"

namespace tarvik::scriptclasses {

class TDLLScriptClass final : public script::TScriptClass {
public:
    static constexpr const char* kClassName = "TDLLScriptClass";

    // Loads the library on its own (its handle stays open as long as the class lives) and finds
    // its four entry points. Fails with "Unable to load DLL with name '%s'" or
    // "TDLLScriptClass.Create: function with name '%s' in DLL '%s' not found".
    TDLLScriptClass(std::string file_name, int32_t class_index, std::string class_name);
    ~TDLLScriptClass() override;
    TDLLScriptClass(const TDLLScriptClass&) = delete;
    TDLLScriptClass& operator=(const TDLLScriptClass&) = delete;

    void* CreateObject(script::TContextInterface& context, intptr_t parameter) override;
    void DestroyObject(void* handle) noexcept override;
    void ExecuteMethod(void* handle, int32_t index, script::TContextInterface& context) override;
    std::string GetMethodName(int32_t index) const override;
    std::string GetClassName() const override { return class_name_; }
    const std::string& FileName() const noexcept { return file_name_; }
    int32_t ClassIndex() const noexcept { return class_index_; }

private:
    std::string file_name_;
    int32_t class_index_;
    std::string class_name_;
    void* module_ = nullptr;
    TvkCreateObjectFn create_ = nullptr;
    TvkDestroyObjectFn destroy_ = nullptr;
    TvkExecuteMethodFn execute_ = nullptr;
    TvkGetMethodNameFn method_name_ = nullptr;
};

// The built-in "loadclass" (file name → nothing): finds the library (current directory first,
// then the program directory and the search paths), announces each class it names that is not
// announced yet as a TDLLScriptClass, and unloads its own handle again.
void LoadScriptClasses(const std::string& file_name);
// The procedure object the start-up adds to the System dictionary under "loadclass".
script::Ref<script::TSLObject> NewLoadClassProcedure();

}  // namespace tarvik::scriptclasses
