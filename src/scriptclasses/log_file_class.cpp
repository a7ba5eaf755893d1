// The "LogFile" class: TLogFileScriptObject and its method table.
#include "scriptclasses/log_file_class.h"

#include <algorithm>

#include "platform/text_format.h"
#include "script/objects/object.h"
#include "scriptclasses/native_class.h"

namespace tarvik::scriptclasses {

TLogFileScriptObject::TLogFileScriptObject() : file_(script::New<script::TSLCharFile>()) {}

// The destructor closes the file, so an object dropped while open does not leave it open.
TLogFileScriptObject::~TLogFileScriptObject() { file_->Close(); }

// Mode 0 opens for reading and 1 rewrites the file. Mode 2 opens for reading and writing with the
// position at the end. Any other mode raises "wrong mode".
void TLogFileScriptObject::Open(const std::string& file_name, int64_t mode) {
    file_->SetFileName(file_name);
    switch (mode) {
        case 0: file_->Reset(script::TSLCharFile::kModeRead); break;
        case 1: file_->Rewrite(); break;
        case 2:
            file_->Reset(script::TSLCharFile::kModeReadWrite);
            // The position moves to the current size, so later writes append.
            file_->Seek(file_->GetSize());
            break;
        default: throw Exception(Format("%s.Open: wrong mode %d", kClassName, mode));
    }
}

void TLogFileScriptObject::Close() { file_->Close(); }

void TLogFileScriptObject::RequireOpen() const {
    // Only the read methods call this. The write methods go to the file without the check.
    if (!file_->IsOpen()) throw Exception("File not opened");
}

void TLogFileScriptObject::WriteString(const std::string& text) { file_->WriteBlock(text.data(), text.size()); }

// A line end of '\n' is written as CR LF. Any other line end is written as itself, so ';' writes
// ";".
void TLogFileScriptObject::WriteLine() { WriteString(line_end_ == '\n' ? std::string("\r\n") : std::string(1, line_end_)); }

void TLogFileScriptObject::WriteDelimiter() { WriteString(std::string(1, delimiter_)); }

std::string TLogFileScriptObject::ReadLine() {
    std::string line;
    RequireOpen();
    // Characters are read up to the line end or the end of the file. The line end itself is
    // consumed but not returned.
    while (!file_->IsEof() && file_->GetPos() < file_->GetSize()) {
        const char c = file_->ReadChar();
        if (c == line_end_) break;
        line += c;
    }
    // With '\n' as line end, a trailing CR is removed, so CR LF lines come back without it.
    if (line_end_ == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// A closed file counts as being at its end rather than raising "File not opened".
bool TLogFileScriptObject::Eof() const { return !file_->IsOpen() || file_->GetPos() >= file_->GetSize(); }

std::string TLogFileScriptObject::ReadChars(int64_t n) {
    RequireOpen();
    const int64_t left = file_->GetSize() - file_->GetPos();
    // A negative n gives 0 characters, and n is cut to the bytes left: with 10 bytes left, n = 50
    // reads 10.
    std::string text(static_cast<size_t>(std::clamp<int64_t>(n, 0, left)), '\0');
    // The text shrinks to the bytes ReadBlock actually delivered.
    text.resize(file_->ReadBlock(text.data(), text.size()));
    return text;
}

namespace {

char FirstCharacter(const std::string& text, const char* method) {
    // Only the first character is used, so "ab" sets 'a'. Empty text raises an error.
    if (text.empty()) throw Exception(Format("%s.%s: empty text", TLogFileScriptObject::kClassName, method));
    return text[0];
}

}  // namespace

void TLogFileScriptObject::SetDelimiter(const std::string& text) { delimiter_ = FirstCharacter(text, "SetDelimiter"); }
void TLogFileScriptObject::SetLineEnd(const std::string& text) { line_end_ = FirstCharacter(text, "SetLineEnd"); }

namespace {

using L = TLogFileScriptObject;

const TScriptMethod<L> kLogFileMethods[] = {
    {"Open",
     [](L& f, TContextInterface& c) {
         // The mode is popped first, so the script passes the file name before the mode.
         const int64_t mode = c.PopInteger();
         f.Open(c.PopString(), mode);
     }},
    {"Close", [](L& f, TContextInterface&) { f.Close(); }},
    {"WriteString", [](L& f, TContextInterface& c) { f.WriteString(c.PopString()); }},
    {"WriteReal", [](L& f, TContextInterface& c) { f.WriteString(script::New<script::TSLDouble>(c.PopReal())->GetString()); }},
    {"WriteInt", [](L& f, TContextInterface& c) { f.WriteString(std::to_string(c.PopInteger())); }},
    {"WriteLine", [](L& f, TContextInterface&) { f.WriteLine(); }},
    {"WriteDelimiter", [](L& f, TContextInterface&) { f.WriteDelimiter(); }},
    {"SetDelimiter", [](L& f, TContextInterface& c) { f.SetDelimiter(c.PopString()); }},
    {"GetDelimiter", [](L& f, TContextInterface& c) { c.PushString(std::string(1, f.Delimiter())); }},
    {"ReadLine", [](L& f, TContextInterface& c) { c.PushString(f.ReadLine()); }},
    {"Eof", [](L& f, TContextInterface& c) { c.PushBoolean(f.Eof()); }},
    {"SetLineEnd", [](L& f, TContextInterface& c) { f.SetLineEnd(c.PopString()); }},
    {"GetLineEnd", [](L& f, TContextInterface& c) { c.PushString(std::string(1, f.LineEnd())); }},
    {"ReadChars", [](L& f, TContextInterface& c) { c.PushString(f.ReadChars(c.PopInteger())); }},
};

}  // namespace

script::TScriptClass& LogFileScriptClass() {
    static auto* cls = new TNativeScriptClass<L>("TLogFileScriptClass", kLogFileMethods, CreateWithoutOperands<L>);
    return *cls;
}

}  // namespace tarvik::scriptclasses
