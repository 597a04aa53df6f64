// The basic suite and the PF suites: tables of host functions acquired by name and version.
#pragma once

#include "pf_effect.h"

#ifdef __cplusplus
extern "C" {
#endif

// Defines the broker that hands out host function tables, and the PF tables a plug-in asks it for.
// A caller passes a suite's name and version, checks the result against kSPNoError, calls through
// the returned pointer and then releases the suite with the same name and version.
typedef A_long SPErr;
enum { kSPNoError = 0 };

// The host's suite broker: every other suite is acquired and released through it.
typedef struct SPBasicSuite {
    // The table comes back untyped, so the caller must pick the struct that matches the requested
    // version; the compiler cannot check it.
    SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, A_long version);
} SPBasicSuite;

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1
typedef struct PF_ANSICallbacksSuite1 {
    // No buffer size is passed, so the caller must provide room for the whole text and its
    // terminator.
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* dst, const A_char* src);
} PF_ANSICallbacksSuite1;

#define kPFColorParamSuite "PF ColorParamSuite"
#define kPFColorParamSuiteVersion1 1
typedef struct PF_ColorParamSuite1 {
    PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref,
                                                   const PF_ParamDef* color_param,
                                                   PF_PixelFloat* float_color);
} PF_ColorParamSuite1;

#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2
typedef struct PF_HandleSuite2 {
    PF_Handle (*host_new_handle)(A_u_longlong size);  // null when the host has no memory
    // Gives the address of the handle's data; use it only until the matching unlock.
    void* (*host_lock_handle)(PF_Handle handle);
    void (*host_unlock_handle)(PF_Handle handle);
    void (*host_dispose_handle)(PF_Handle handle);
} PF_HandleSuite2;

#define kPFWorldTransformSuite "PF World Transform Suite"
#define kPFWorldTransformSuiteVersion1 1
typedef struct PF_WorldTransformSuite1 {
    // The offsets dest_x and dest_y are in dst_world, while src_rect selects pixels of src_world.
    PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags,
                            PF_Field field, const PF_Rect* src_rect,
                            const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                            const PF_MaskWorld* mask_world0, A_long dest_x, A_long dest_y,
                            PF_EffectWorld* dst_world);
} PF_WorldTransformSuite1;

#ifdef __cplusplus
}
#endif
