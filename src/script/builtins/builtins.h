// The built-in procedures: one function per built-in, or one dispatch table per polymorphic
// built-in, grouped by the file that defines them. builtin_table.cpp lists them in the order of
// the System dictionary.
#pragma once

#include "script/builtins/builtin_table.h"

namespace tarvik::script::builtins {

// control.cpp
void DoAbort(TSLContextImplementation& c);  // abort
extern const PolymorphTable kCaseDispatch;  // case
extern const PolymorphTable kExecDispatch;  // exec
void DoFor(TSLContextImplementation& c);  // for
void DoForAll(TSLContextImplementation& c);  // forall
void DoRepeat(TSLContextImplementation& c);  // repeat
void DoLoop(TSLContextImplementation& c);  // loop
void DoExitBlock(TSLContextImplementation& c);  // exitblock
void DoExitLoop(TSLContextImplementation& c);  // exitloop
void DoExitProc(TSLContextImplementation& c);  // exitproc
void DoTryExcept(TSLContextImplementation& c);  // tryexcept
void DoTryFinally(TSLContextImplementation& c);  // tryfinally
void DoRaise(TSLContextImplementation& c);  // raise
void DoRaiseSE(TSLContextImplementation& c);  // raisese
void DoWait(TSLContextImplementation& c);  // wait
void DoTest(TSLContextImplementation& c);  // test
void DoIf(TSLContextImplementation& c);  // if
void DoIfElse(TSLContextImplementation& c);  // ifelse

// dictionaries.cpp
void DoDef(TSLContextImplementation& c);  // def
void DoUndef(TSLContextImplementation& c);  // undef
void DoKnown(TSLContextImplementation& c);  // known
void DoGKnown(TSLContextImplementation& c);  // gknown
void DoNKnown(TSLContextImplementation& c);  // nknown
void DoCurrentdict(TSLContextImplementation& c);  // currentdict
void DoBegin(TSLContextImplementation& c);  // begin
void DoEnd(TSLContextImplementation& c);  // end
void DoCreateNamespace(TSLContextImplementation& c);  // cnamespace
void DoDict(TSLContextImplementation& c);  // dict
void DoCreateDict(TSLContextImplementation& c);  // cdict
void DoCreateRecord(TSLContextImplementation& c);  // crec
void DoGetRecordType(TSLContextImplementation& c);  // getrectype
void DoGetCompositeIdent(TSLContextImplementation& c);  // getident

// arithmetic.cpp
extern const PolymorphTable kAbsDispatch;  // abs
extern const PolymorphTable kAddDispatch;  // add
extern const PolymorphTable kAndDispatch;  // and
void DoAtan(TSLContextImplementation& c);  // atan
extern const PolymorphTable kCeilDispatch;  // ceil
void DoCos(TSLContextImplementation& c);  // cos
extern const PolymorphTable kDivDispatch;  // div
void DoEq(TSLContextImplementation& c);  // eq
void DoExp(TSLContextImplementation& c);  // exp
extern const PolymorphTable kFloorDispatch;  // floor
void DoGe(TSLContextImplementation& c);  // ge
void DoGt(TSLContextImplementation& c);  // gt
void DoIDiv(TSLContextImplementation& c);  // idiv
void DoLe(TSLContextImplementation& c);  // le
void DoLn(TSLContextImplementation& c);  // ln
void DoLog2(TSLContextImplementation& c);  // log2
void DoLog10(TSLContextImplementation& c);  // log10
void DoLogX(TSLContextImplementation& c);  // logx
void DoLt(TSLContextImplementation& c);  // lt
void DoMod(TSLContextImplementation& c);  // mod
extern const PolymorphTable kMulDispatch;  // mul
void DoNe(TSLContextImplementation& c);  // ne
extern const PolymorphTable kNegDispatch;  // neg
extern const PolymorphTable kNotDispatch;  // not
extern const PolymorphTable kOrDispatch;  // or
void DoPower(TSLContextImplementation& c);  // power
extern const PolymorphTable kRoundDispatch;  // round
void DoShl(TSLContextImplementation& c);  // shl
void DoShr(TSLContextImplementation& c);  // shr
void DoSin(TSLContextImplementation& c);  // sin
extern const PolymorphTable kSqrtDispatch;  // sqrt
extern const PolymorphTable kSubDispatch;  // sub
extern const PolymorphTable kTruncDispatch;  // trunc
extern const PolymorphTable kXorDispatch;  // xor
extern const PolymorphTable kCviDispatch;  // cvi
void DoCvn(TSLContextImplementation& c);  // cvn
extern const PolymorphTable kCvrDispatch;  // cvr
void DoCvri(TSLContextImplementation& c);  // cvri
void DoCvrli(TSLContextImplementation& c);  // cvrli
void DoCvrls(TSLContextImplementation& c);  // cvrls
void DoCvrs(TSLContextImplementation& c);  // cvrs
extern const PolymorphTable kCvsDispatch;  // cvs
void DoChki(TSLContextImplementation& c);  // chki
void DoChkr(TSLContextImplementation& c);  // chkr

// collections.cpp
void DoPop(TSLContextImplementation& c);  // pop
void DoDup(TSLContextImplementation& c);  // dup
void DoExch(TSLContextImplementation& c);  // exch
void DoIndex(TSLContextImplementation& c);  // index
void DoAssign(TSLContextImplementation& c);  // assign
extern const PolymorphTable kGetDispatch;  // get
extern const PolymorphTable kPutDispatch;  // put
void DoPutS(TSLContextImplementation& c);  // puts
extern const PolymorphTable kDelDispatch;  // del
void DoInsert(TSLContextImplementation& c);  // ins
extern const PolymorphTable kCountDispatch;  // count
void DoCreateArray(TSLContextImplementation& c);  // carr
void DoGetSubArr(TSLContextImplementation& c);  // getsubarr
void DoPutSubArr(TSLContextImplementation& c);  // putsubarr
void DoLength(TSLContextImplementation& c);  // length
void DoGetSubStr(TSLContextImplementation& c);  // getsubstr
void DoPutSubStr(TSLContextImplementation& c);  // putsubstr
void DoSearch(TSLContextImplementation& c);  // search
void DoUpperCase(TSLContextImplementation& c);  // uppercase
void DoPad(TSLContextImplementation& c);  // pad
void DoPadR(TSLContextImplementation& c);  // padr
void DoChr(TSLContextImplementation& c);  // chr
void DoOrd(TSLContextImplementation& c);  // ord
void DoObjToInt(TSLContextImplementation& c);  // objtoint
void DoIntToObj(TSLContextImplementation& c);  // inttoobj

// files.cpp, datetime.cpp, dialogs.cpp, storage_builtins.cpp
void DoChDir(TSLContextImplementation& c);  // chdir
void DoChFileExt(TSLContextImplementation& c);  // chfileext
void DoCreateDir(TSLContextImplementation& c);  // createdir
void DoDeleteFile(TSLContextImplementation& c);  // deletefile
void DoDirectoryExists(TSLContextImplementation& c);  // directoryexists
void DoExtFileExt(TSLContextImplementation& c);  // extfileext
void DoExtFileName(TSLContextImplementation& c);  // extfilename
void DoExtFilePath(TSLContextImplementation& c);  // extfilepath
void DoFileExist(TSLContextImplementation& c);  // fileexist
void DoFileGetAttr(TSLContextImplementation& c);  // filegetattr
void DoFileSearch(TSLContextImplementation& c);  // filesearch
void DoForceDirectories(TSLContextImplementation& c);  // forcedirectories
void DoGetCurrentDir(TSLContextImplementation& c);  // getcurrentdir
void DoGetDir(TSLContextImplementation& c);  // getdir
void DoGetDirContents(TSLContextImplementation& c);  // getdircontents
void DoRemoveDir(TSLContextImplementation& c);  // removedir
void DoRenameFile(TSLContextImplementation& c);  // renamefile
void DoSetCurrentDir(TSLContextImplementation& c);  // setcurrentdir
void DoDate(TSLContextImplementation& c);  // date
void DoTime(TSLContextImplementation& c);  // time
void DoDateTime(TSLContextImplementation& c);  // datetime
void DoMsgDlg(TSLContextImplementation& c);  // msgdlg
void DoBeep(TSLContextImplementation& c);  // beep
void DoLoadObj(TSLContextImplementation& c);  // loadobj
void DoLoadStoObj(TSLContextImplementation& c);  // loadstoobj
void DoSaveObj(TSLContextImplementation& c);  // saveobj
void DoImport(TSLContextImplementation& c);  // import

}  // namespace tarvik::script::builtins
