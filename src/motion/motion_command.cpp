/*
 * Derives what is shown and sent for a command definition: parameter type names and sizes,
 * descriptions by language, header ID bits, byte size, display text, and the Custom command whose
 * eight SInt32 parameters cover the whole parameter block.
 */
#include "motion/motion_command.h"

#include "platform/text_format.h"

namespace tarvik::motion {

const char* MotionParTypeName(TMotionParType type) noexcept {
    switch (type) {
    case TMotionParType::SInt32: return "SInt32";
    case TMotionParType::UInt32: return "UInt32";
    case TMotionParType::SInt16: return "SInt16";
    case TMotionParType::UInt16: return "UInt16";
    }
    return "UInt32";
}

int MotionParTypeSize(TMotionParType type) noexcept {
    return type == TMotionParType::SInt16 || type == TMotionParType::UInt16 ? 2 : 4;
}

const std::string& TMotionCmd::Description(const std::string& language) const {
    // Static so the returned reference stays valid when no language matches.
    static const std::string none;
    for (const auto& [name, text] : descriptions)
        if (EqualsIgnoreCase(name, language)) return text;
    return none;
}

uint16_t TMotionCmd::HeaderIdBits() const noexcept {
    if (IsCustom()) return 0;
    // Master ID fills bits 15..8, sub ID bits 7..4, and bits 3..0 stay 0: master 0x01 with sub 0x1
    // gives 0x0110.
    return static_cast<uint16_t>(((master_id & 0xFF) << 8) | ((sub_id & 0xF) << 4));
}

int CommandSize(const TMotionCmd& cmd) noexcept {
    int size = kHeaderSize;
    for (const TMotionCmdPar& par : cmd.parameters)
        if (par.End() > size) size = par.End();
    return size;
}

std::string CommandText(const TMotionCmd* cmd) {
    if (cmd == nullptr) return "Unknown Command Type";
    return Format("%s%sxh: %s", HexByte(static_cast<uint8_t>(cmd->master_id)),
                            HexText(static_cast<uint32_t>(cmd->sub_id & 0xF)), cmd->name);
}

TMotionCmd MakeCustomCommand() {
    TMotionCmd cmd;
    cmd.master_id = -1;
    cmd.sub_id = -1;
    cmd.name = kCustomName;
    for (int i = 1; i <= 8; ++i) {
        TMotionCmdPar par;
        // i = 1 gives "Par Byte 3..0" at offset 2 and i = 8 gives "Par Byte 31..28" at offset 30,
        // ending at byte 34.
        par.name = Format("Par Byte %d..%d", 4 * i - 1, 4 * i - 4);
        par.offset = 4 * i - 2;
        par.type = TMotionParType::SInt32;
        par.default_value = "0";
        par.format = TMotionParFormat::Hex;
        cmd.parameters.push_back(std::move(par));
    }
    return cmd;
}

}  // namespace tarvik::motion
