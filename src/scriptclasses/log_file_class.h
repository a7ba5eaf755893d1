// "LogFile": a text file a script writes or reads line by line, through a TSLCharFile.
#pragma once

#include <cstdint>
#include <string>

#include "script/objects/refobj.h"
#include "script/interp/procedure_objects.h"
#include "script/storage/char_file.h"

namespace tarvik::scriptclasses {

// TLogFileScriptObject: the native object. Reading or writing while no file is open fails with
// "File not opened"; the file is closed when the object goes.
class TLogFileScriptObject {
public:
    static constexpr const char* kClassName = "TLogFileScriptObject";

    TLogFileScriptObject();
    ~TLogFileScriptObject();

    // Mode 0 read, 1 create (replacing), 2 read and write positioned at the end (append).
    void Open(const std::string& file_name, int64_t mode);
    void Close();
    void WriteString(const std::string& text);
    // The line end: CR LF when the line-end character is LF, otherwise that character alone.
    void WriteLine();
    void WriteDelimiter();
    // Up to the next line-end character (consumed, not returned) or the end of the file; with the
    // line end LF a trailing CR goes too.
    std::string ReadLine();
    // True at the end of the file, and while no file is open (nothing left to read).
    bool Eof() const;
    std::string ReadChars(int64_t n);

    // The first character of text; an empty text fails ("<class>.<method>: empty text").
    void SetDelimiter(const std::string& text);
    void SetLineEnd(const std::string& text);
    char Delimiter() const noexcept { return delimiter_; }
    char LineEnd() const noexcept { return line_end_; }

private:
    void RequireOpen() const;

    script::Ref<script::TSLCharFile> file_;
    char line_end_ = '\n';
    char delimiter_ = '\0';
};

script::TScriptClass& LogFileScriptClass();

}  // namespace tarvik::scriptclasses
