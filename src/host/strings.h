// The effect's string table: every control name, choice list, checkbox text and button label.
#pragma once

namespace spanlet {

struct TableString {
    int id;
    char str[256];
};

constexpr int kStringCount = 69;
extern const TableString g_strs[kStringCount];

// The text of record id, looked up by position; an id outside the table gives an empty text.
const char* GetStringPtr(int id);

// String ids, by the name the record holds.
enum StringId : int {
    StrID_NONE = 0,
    StrID_Name = 1,
    StrID_Description = 2,
    StrID_Start = 3,
    StrID_End = 4,
    StrID_Style = 5,
    StrID_Mode = 6,
    StrID_ModeChoices = 7,
    StrID_LineWidth = 8,
    StrID_UniformCurvature = 9,
    StrID_Curvature = 10,
    StrID_CurvatureStart = 11,
    StrID_CurvatureEnd = 12,
    StrID_Color = 13,
    StrID_BezierAxis = 14,
    StrID_AxisChoices = 15,
    StrID_Symmetrical = 16,
    StrID_SymmetricalText = 17,
    StrID_AdditionalLines = 18,
    StrID_Stroke = 19,
    StrID_StrokeEnable = 20,
    StrID_StrokeWidth = 21,
    StrID_StrokeColor = 22,
    StrID_StrokeOpacity = 23,
    StrID_Handles = 24,
    StrID_HandlesEnable = 25,
    StrID_HandlesWidth = 26,
    StrID_HandlesColor = 27,
    StrID_HandlesOpacity = 28,
    StrID_GradientFill = 29,
    StrID_GradientEnable = 30,
    StrID_GradientType = 31,
    StrID_GradientTypeChoices = 32,
    StrID_Smoothness = 33,
    StrID_GradientStartColor = 34,
    StrID_GradientEndColor = 35,
    StrID_SwapColorsName = 36,
    StrID_SwapColorsLabel = 37,
    StrID_GradientStartOpacity = 38,
    StrID_GradientEndOpacity = 39,
    StrID_Dashes = 40,
    StrID_DashEnable = 41,
    StrID_Dash = 42,
    StrID_Gap = 43,
    StrID_DashOffset = 44,
    StrID_TrimPaths = 45,
    StrID_TrimEnable = 46,
    StrID_TrimStart = 47,
    StrID_TrimEnd = 48,
    StrID_TrimOffset = 49,
    StrID_MultiLine = 50,
    StrID_Stagger = 51,
    StrID_Easing = 52,
    StrID_EasingChoices = 53,
    StrID_EasingType = 54,
    StrID_EasingTypeChoices = 55,
    StrID_OrderModifier = 56,
    StrID_OrderChoices = 57,
    StrID_InheritSymmetry = 58,
    StrID_CapStyle = 59,
    StrID_CapChoices = 60,
    StrID_Opacity = 61,
    StrID_CompositeName = 62,
    StrID_CompositeText = 63,
    StrID_Left = 64,
    StrID_Top = 65,
    StrID_Right = 66,
    StrID_Bottom = 67,
    StrID_CreateNullsLabel = 68
};

}  // namespace spanlet
