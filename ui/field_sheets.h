#pragma once
// The look of a value field the number pad edits, shared by the pages.
namespace FieldSheets {
inline constexpr const char* kNormal =
    "background-color: rgb(255, 255, 255);color: rgb(0, 0, 0);border:1px solid #CCCCCC;"
    "font: 13px;";
inline constexpr const char* kFocused =
    "background-color: rgb(255, 255, 255);color: rgb(0, 0, 0);border:2px solid "
    "rgb(255,171,84);font: 13px;";
}  // namespace FieldSheets
