// The AEGP project-level suites: effects, streams, layers, compositions, undo.
#pragma once

#include "pf_suites.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declares the host function tables through which an effect reaches the project around it. Control
// starts with registration, whose plug-in id is an argument to the calls that hand out effect and
// stream references. From the effect's PF_ProgPtr come its layer and its effect reference; an
// effect reference plus a parameter index gives a stream, and a layer gives its composition, where
// a null can be added. References from the "GetNew" calls belong to the caller, which gives them
// back through the matching dispose call. Member order and signatures are a binary contract with
// the host.
typedef A_long AEGP_PluginID;
typedef void* AEGP_GlobalRefcon;

// Opaque host objects.
typedef struct AEGP_EffectRefOpaque* AEGP_EffectRefH;
// Each handle points to its own incomplete struct, so passing a layer where a stream is wanted
// fails to compile, which plain void pointers would allow.
typedef struct AEGP_StreamRefOpaque* AEGP_StreamRefH;
typedef struct AEGP_LayerOpaque* AEGP_LayerH;
typedef struct AEGP_CompOpaque* AEGP_CompH;

// Time is the fraction value / scale in seconds: value 5 with scale 2 is 2.5 s. The scale must not
// be zero.
typedef struct {
    A_long value;
    A_u_long scale;
} A_Time;

// Capacity of the 8-bit name buffers the host fills, terminator included.
#define AEGP_MAX_LAYER_NAME_SIZE 64
#define AEGP_MAX_ITEM_NAME_SIZE 64
#define AEGP_MAX_STREAM_NAME_SIZE 64

// The type is a 32-bit integer with the constants in a separate enum, so the argument's width does
// not depend on how a compiler sizes enums.
typedef A_long AEGP_LayerStream;
enum {
    AEGP_LayerStream_ANCHORPOINT = 0,
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_SCALE = 2,
    AEGP_LayerStream_ROTATION = 3,
    AEGP_LayerStream_OPACITY = 4
};

// The values are single bits and can be told apart when combined: hidden and disabled together are
// 0x2 | 0x4 = 0x6.
typedef A_long AEGP_DynStreamFlags;
enum {
    AEGP_DynStreamFlag_ACTIVE_EYEBALL = 0x1,
    AEGP_DynStreamFlag_HIDDEN = 0x2,
    AEGP_DynStreamFlag_DISABLED = 0x4
};

typedef struct {
    double x, y;
} AEGP_TwoDVal;
typedef struct {
    double x, y, z;
} AEGP_ThreeDVal;

// All members start at the same address and nothing records which one is in use, so the stream's
// own kind must decide. Here one_d, two_d.x and three_d.x share the same eight bytes, while color
// lays its alpha and red floats over them.
typedef union {
    AEGP_ThreeDVal three_d;
    AEGP_TwoDVal two_d;
    double one_d;
    PF_PixelFloat color;
} AEGP_StreamVal2;

typedef struct {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion11 11
typedef struct AEGP_UtilitySuite11 {
    // Run this first and keep the id it writes, since calls in the other tables take it as an
    // argument.
    PF_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                    AEGP_PluginID* plugin_id);
    // Project changes made between this call and AEGP_EndUndoGroup become one undo step shown as
    // undo_name. Every start needs its end, on error paths too.
    PF_Err (*AEGP_StartUndoGroup)(const A_char* undo_name);
    PF_Err (*AEGP_EndUndoGroup)(void);
} AEGP_UtilitySuite11;

#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPPFInterfaceSuiteVersion1 1
typedef struct AEGP_PFInterfaceSuite1 {
    PF_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layer);
    // The effect reference written here is the caller's to release with AEGP_DisposeEffect, after
    // the streams have been fetched from it.
    PF_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                                         AEGP_EffectRefH* effect);
} AEGP_PFInterfaceSuite1;

#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion2 2
typedef struct AEGP_EffectSuite2 {
    PF_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect);
} AEGP_EffectSuite2;

#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPStreamSuiteVersion7 7
#define kAEGPStreamSuiteVersion9 9
// Versions 7 and 9 are not interchangeable: the second slot is AEGP_GetStreamName here but
// AEGP_GetNewLayerStream in version 9. Reading one version's table through the other's struct
// would call the wrong function.
typedef struct AEGP_StreamSuite7 {
    PF_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                                             PF_ParamIndex index, AEGP_StreamRefH* stream);
    // Fills name (AEGP_MAX_STREAM_NAME_SIZE bytes) with the stream's 8-bit name.
    PF_Err (*AEGP_GetStreamName)(AEGP_StreamRefH stream, A_Boolean force_english, A_char* name);
    PF_Err (*AEGP_DisposeStream)(AEGP_StreamRefH stream);
} AEGP_StreamSuite7;

typedef struct AEGP_StreamSuite9 {
    PF_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effect,
                                             PF_ParamIndex index, AEGP_StreamRefH* stream);
    PF_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID plugin_id, AEGP_LayerH layer,
                                     AEGP_LayerStream which, AEGP_StreamRefH* stream);
    PF_Err (*AEGP_SetStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream,
                                  AEGP_StreamValue2* value);
    PF_Err (*AEGP_SetExpression)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream,
                                 const A_char* expression);
    PF_Err (*AEGP_DisposeStream)(AEGP_StreamRefH stream);
} AEGP_StreamSuite9;

#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPDynamicStreamSuiteVersion2 2
#define kAEGPDynamicStreamSuiteVersion3 3
typedef struct AEGP_DynamicStreamSuite2 {
    // Takes one flag per call, so hiding and disabling a stream needs two calls. The last argument
    // picks between setting and clearing it.
    PF_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH stream, AEGP_DynStreamFlags one_flag,
                                        A_Boolean undoable, A_Boolean set);
} AEGP_DynamicStreamSuite2;

typedef struct AEGP_DynamicStreamSuite3 {
    // The parent is a new reference of its own; disposing of the child does not release it.
    PF_Err (*AEGP_GetNewParentStreamRef)(AEGP_PluginID plugin_id, AEGP_StreamRefH stream,
                                         AEGP_StreamRefH* parent);
} AEGP_DynamicStreamSuite3;

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion11 11
#define kAEGPLayerSuiteVersion13 13
typedef struct AEGP_LayerSuite11 {
    // Fills layer_name (AEGP_MAX_LAYER_NAME_SIZE) and source_name (AEGP_MAX_ITEM_NAME_SIZE);
    // either may be null. A layer the user never named has an empty layer name.
    PF_Err (*AEGP_GetLayerName)(AEGP_LayerH layer, A_char* layer_name0, A_char* source_name0);
} AEGP_LayerSuite11;

typedef struct AEGP_LayerSuite13 {
    // Supplies the composition handle that AEGP_CreateNullInComposition needs.
    PF_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layer, AEGP_CompH* comp);
} AEGP_LayerSuite13;

#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCompSuiteVersion19 19
typedef struct AEGP_CompSuite19 {
    // duration0 null: the host's default duration for a new null.
    PF_Err (*AEGP_CreateNullInComposition)(const A_UTF16Char* name, AEGP_CompH comp,
                                           const A_Time* duration0, AEGP_LayerH* new_null);
} AEGP_CompSuite19;

#ifdef __cplusplus
}
#endif
