// The decode command: file in, encoding out, failures as messages and an exit status.
#include "script/storage/decode_command.h"

#include <ostream>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script {
int RunDecodeCommand(const std::string& path, std::ostream& out, std::ostream& err) {
    try {
        TStorageManager& manager = CurrentStorageManager();
        Ref<TSLStorageObject> storage = manager.GetObject(path, kAccessRead, false);
        const std::string text = manager.EncodeToString(storage->GetData());
        out << text << '\n';
        out.flush();
        return kExitSuccess;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitUnreadable;
    }
}

}  // namespace tarvik::script
