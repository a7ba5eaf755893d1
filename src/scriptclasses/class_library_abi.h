/* The C interface between the program and a script class library ("loadclass"): the five entry
 * points a library exports and the table of context operations the program hands it. Plain C,
 * so a library needs nothing of the program but this header.
 *
 * Rules:
 * - Entry points take the class index first (0, 1, 2, ... as GetClassName numbers them).
 * - Strings travel as pointer and length (TvkText); they need no terminating NUL and may hold
 *   any byte. Names a library answers stay valid while it is loaded. A string a pop answers
 *   stays valid until the entry point returns.
 * - Every call happens on the program's main thread; Continue too.
 * - Failures: a library reports one with ops->Raise (the message is copied) and returns; the
 *   program turns it into a script error after the entry point returns. A pop of the wrong class
 *   answers 0 and raises the invalid-cast failure itself. The first failure of a call counts.
 * - A waiting method calls ops->Wait and returns; the script sleeps until ops->Continue is
 *   called with the token Wait answered (for example from another method), or until the time-out,
 *   and then goes on with its next token. When the call raises a failure, its wait is undone.
 *   A phase stored with SetWaitData makes the program call the method again when the wait ends.
 */
#ifndef TARVIK_CLASS_LIBRARY_ABI_H
#define TARVIK_CLASS_LIBRARY_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvkText {
    const char* data;
    size_t length;
} TvkText;

typedef struct TvkContext TvkContext;

/* The context operations, in this order; size is sizeof(TvkContextOps) of the program, so later
 * programs may append operations. Pops answer 1 when done, 0 when the top was of another class
 * (or the stack empty). */
typedef struct TvkContextOps {
    uint32_t size;
    int32_t (*GetWaitData)(TvkContext* context);
    void (*SetWaitData)(TvkContext* context, int32_t phase);
    void (*PushInteger)(TvkContext* context, int64_t value);
    void (*PushReal)(TvkContext* context, double value);
    void (*PushString)(TvkContext* context, TvkText text);
    void (*PushIdent)(TvkContext* context, TvkText name);
    void (*PushBoolean)(TvkContext* context, int32_t value);
    int32_t (*PopInteger)(TvkContext* context, int64_t* value);
    int32_t (*PopReal)(TvkContext* context, double* value);
    int32_t (*PopString)(TvkContext* context, TvkText* text);
    int32_t (*PopBoolean)(TvkContext* context, int32_t* value);
    int32_t (*PopIdent)(TvkContext* context, TvkText* name);
    int32_t (*IsInteger)(TvkContext* context);
    int32_t (*IsReal)(TvkContext* context);
    int32_t (*IsString)(TvkContext* context);
    int32_t (*IsBoolean)(TvkContext* context);
    /* Makes the script wait ms milliseconds at most (2147483647: no limit); answers the token
     * for Continue, 0 when the script cannot wait (the failure is raised). */
    uint64_t (*Wait)(TvkContext* context, int32_t ms);
    /* Continues the wait of that token once; nothing when it ended or was given up. */
    void (*Continue)(uint64_t token);
    /* Runs the named procedure next; with a phase stored the method is called again after it. */
    void (*ExecuteName)(TvkContext* context, TvkText name);
    void (*Raise)(TvkContext* context, TvkText message);
} TvkContextOps;

/* What every entry point receives: the operations first. */
struct TvkContext {
    const TvkContextOps* ops;
};

/* The entry points, exported under these names. */
typedef TvkText (*TvkGetClassNameFn)(int32_t class_index);                   /* "GetClassName": empty past the last class */
typedef void* (*TvkCreateObjectFn)(int32_t class_index, TvkContext* context); /* "CreateObject": NULL after a Raise */
typedef void (*TvkDestroyObjectFn)(int32_t class_index, void* object);        /* "DestroyObject" */
typedef void (*TvkExecuteMethodFn)(int32_t class_index, void* object, int32_t method_index,
                                   TvkContext* context);                      /* "ExecuteMethod" */
typedef TvkText (*TvkGetMethodNameFn)(int32_t class_index, int32_t method_index); /* "GetMethodName": empty past the last */

#ifdef __cplusplus
}
#endif

#endif
