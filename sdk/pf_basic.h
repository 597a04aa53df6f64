// Basic scalar types, result codes, command numbers and flags of the effect host interface.
// Written from the behaviour our plug-in relies on; the fixed numbers are the host's.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fixes the width of the scalars that cross between host and plug-in, then names the numbers they
// carry. Commands arrive as PF_Cmd, results go back as PF_Err, and flags and parameter types
// travel in the data blocks as plain 32-bit integers. The enums supply only values, so the integer
// aliases alone decide structure layout. Changing a width or a number breaks the agreement with
// the host without a compile error.
typedef int8_t A_char_signed;
typedef char A_char;
typedef uint8_t A_u_char;
typedef int16_t A_short;
typedef uint16_t A_u_short;
// Always 32 bits, unlike C's long, which has 64 on 64-bit Linux and macOS.
typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int64_t A_longlong;
typedef uint64_t A_u_longlong;
typedef uint8_t A_Boolean;
// One UTF-16 code unit. wchar_t is no substitute, being four bytes on Linux and macOS.
typedef uint16_t A_UTF16Char;

typedef double PF_FpLong;
typedef float PF_FpShort;
// For example, 1.5 is stored as 1.5 * 65536 = 98304.
typedef A_long PF_Fixed;  // signed 16.16 fixed point
typedef A_u_char PF_Boolean;
typedef A_long PF_ParamIndex;
typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_long PF_Quality;
typedef A_long PF_Field;
typedef A_long PF_ModeFlags;
typedef A_long PF_TransferMode;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_ChangeFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_InFlags;
typedef A_u_char PF_ValueDisplayFlags;

// Opaque host objects.
typedef struct PF_ProgressInfo* PF_ProgPtr;
typedef void** PF_Handle;
typedef void* PF_PixelPtr;

// A ratio num / den: 1 over 2 as a downsample factor means half resolution.
typedef struct {
    A_long num;
    A_u_long den;
} PF_RationalScale;

typedef struct {
    A_long left, top, right, bottom;
} PF_Rect;

// Horizontal comes first, which matters in positional initialisers.
typedef struct {
    A_long h, v;
} PF_Point;

typedef struct {
    double x, y;
} A_FloatPoint;

typedef struct {
    double x, y, z;
} A_FloatPoint3;

// 3x3 matrix of doubles, row by row; points are row vectors multiplied from the left.
typedef struct {
    // With row vectors the translation sits in the bottom row, mat[2][0] and mat[2][1], and a
    // later transform is multiplied on the right.
    double mat[3][3];
} PF_FloatMatrix;

// 8-bit pixel in the host's channel order.
typedef struct {
    // Alpha is the first byte, so RGBA data must be reordered, not copied whole. Opaque red is
    // {255, 255, 0, 0}.
    A_u_char alpha, red, green, blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;

typedef struct {
    PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;

// Commands.
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    // Holds number 2 so that the numbering runs on without a gap.
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24
};

// Result codes.
enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    // Shares the number space of the errors but reports that the user cancelled; pass it back
    // unchanged instead of turning it into a failure.
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

// Version packing: build bits 0-8, stage 9-10, bug 11-14, minor 15-18, major 19-21.
#define PF_VERSION(major, minor, bug, stage, build)                                        \
    ((A_u_long)((((A_u_long)(major) & 0x7u) << 19) | (((A_u_long)(minor) & 0xFu) << 15) | \
                (((A_u_long)(bug) & 0xFu) << 11) | (((A_u_long)(stage) & 0x3u) << 9) |    \
                ((A_u_long)(build) & 0x1FFu)))

// Fills the two stage bits of PF_VERSION. Version 1.2.0, release, build 5 packs to 524288 + 65536
// + 0 + 1536 + 5 = 591365.
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

// Output flags reported at global set-up.
enum {
    PF_OutFlag_NONE = 0,
    // Tells the host that frames can differ while the parameters stay the same, so it must not
    // reuse a cached frame on that ground.
    PF_OutFlag_NON_PARAM_VARY = 0x4,
    PF_OutFlag_USE_OUTPUT_EXTENT = 0x40,
    // Without this flag the host does not send PF_Cmd_UPDATE_PARAMS_UI.
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 0x10000000
};
// These bits belong in out_flags2, not out_flags. The collapsed flag makes the host honour
// PF_ParamFlag_START_COLLAPSED on groups.
enum { PF_OutFlag2_NONE = 0, PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 0x8 };

// Parameter types.
enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    // Every group start needs a matching group end, and both take up a parameter index.
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15
};

// Parameter flags.
enum {
    PF_ParamFlag_NONE = 0,
    PF_ParamFlag_START_COLLAPSED = 0x20,
    // Asks the host to send PF_Cmd_USER_CHANGED_PARAM when the user changes this parameter.
    PF_ParamFlag_SUPERVISE = 0x40,
    PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS = 0x80,
    PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN = 0x200
};

enum { PF_ValueDisplayFlag_NONE = 0, PF_ValueDisplayFlag_PERCENT = 1 };

enum { PF_ChangeFlag_NONE = 0, PF_ChangeFlag_CHANGED_VALUE = 1 };

// Copy is zero, so a zeroed PF_CompositeMode already selects it, though its opacity is then zero
// too.
enum { PF_Xfer_NONE = -1, PF_Xfer_COPY = 0, PF_Xfer_BEHIND = 1, PF_Xfer_IN_FRONT = 2 };

enum { PF_Quality_LO = 0, PF_Quality_HI = 1 };
enum { PF_Field_FRAME = 0, PF_Field_UPPER = 1, PF_Field_LOWER = 2 };

// Four-character application codes, as the host packs them (first character in the top byte).
#define PF_FOURCC(a, b, c, d) \
    ((A_long)(((A_u_long)(a) << 24) | ((A_u_long)(b) << 16) | ((A_u_long)(c) << 8) | (A_u_long)(d)))
// Packs to 0x50724D72, the value to compare with appl_id.
#define PF_APPL_ID_PREMIERE PF_FOURCC('P', 'r', 'M', 'r')
#define PF_APPL_ID_AFTER_EFFECTS PF_FOURCC('F', 'X', 'T', 'C')

// These three lengths leave out the terminator, so buffers add one: 255 gives a 256-byte
// return_msg. The AEGP name sizes include it.
#define PF_MAX_EFFECT_MSG_LEN 255
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_PARAM_VALUE_LEN 31

#ifdef __cplusplus
}
#endif
